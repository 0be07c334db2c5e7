// Internal: a libcurl multi handle driven by one I/O thread. Sessions and the
// connection loader each own one; loaders run their transfers on it.
// Everything but post() and the constructor/destructor runs on the I/O thread.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>

namespace os::net {

// Receives the end of a transfer and its idle deadline (I/O thread).
class TransferOwner {
 public:
  virtual ~TransferOwner() = default;
  virtual void transferDone(CURL* easy, CURLcode code) = 0;
  // Seconds on the steady clock when the transfer times out; 0 for none.
  virtual double deadline() const = 0;
  virtual void deadlinePassed() = 0;
};

// Seconds on the steady (real) clock: network time-outs are real time, since
// sockets are.
double steadyNow();

class Transport {
 public:
  // maxConnectionsPerHost 0 means no limit.
  Transport(std::string name, long maxConnectionsPerHost);
  ~Transport();  // stops the thread (transfers still running are dropped)
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Runs the work on the I/O thread (starting it on first use), in order.
  void post(std::function<void()> work);
  bool isIOThread() const;

  // I/O thread only. The owner is kept until the transfer is removed.
  void addTransfer(CURL* easy, std::shared_ptr<TransferOwner> owner);
  // Removes and cleans up the easy handle.
  void removeTransfer(CURL* easy);
  std::size_t transferCount() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace os::net
