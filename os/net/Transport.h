// Internal: a libcurl multi handle driven by one I/O thread. Sessions and the
// connection loader each own one; loaders run their transfers on it and have
// their deadlines watched by it. Everything but post() and the
// constructor/destructor runs on the I/O thread.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>

namespace os::net {

// Receives the end of its transfers and is asked for its deadline (I/O
// thread).
class TransferOwner {
 public:
  virtual ~TransferOwner() = default;
  virtual void transferDone(CURL* easy, CURLcode code) = 0;
  // Seconds on the steady clock (steadyNow()) when the owner's load times
  // out; 0 for none at the moment. Asked on every turn of the I/O loop while
  // the owner is watched.
  virtual double deadline() const = 0;
  virtual void deadlinePassed() = 0;
};

// Seconds on the steady (real) clock: network time-outs are real time, since
// sockets are, whatever clock os::dispatch runs on.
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

  // I/O thread only. The owner is kept until the transfer is removed; false
  // (the caller keeps the handle) when the multi handle refuses it.
  bool addTransfer(CURL* easy, std::shared_ptr<TransferOwner> owner);
  // Removes and cleans up the easy handle.
  void removeTransfer(CURL* easy);
  std::size_t transferCount() const;

  // I/O thread only. Asks the owner for its deadline on every turn, with or
  // without a transfer, until unwatch() or until the owner is gone (it is
  // held weakly), and calls deadlinePassed() once the deadline is reached.
  void watch(const std::shared_ptr<TransferOwner>& owner);
  void unwatch(const TransferOwner* owner);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace os::net
