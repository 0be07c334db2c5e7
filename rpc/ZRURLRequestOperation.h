// ZRURLRequestOperation: one HTTP request as a concurrent operation of an
// operation queue, run on the one shared request thread.
//
// OVERALL DESIGN
//
//   ready (1)      made by an initialiser: the request, an output stream into
//                  memory, the creating thread recorded. cancel() is ignored
//                  here: only a started operation can be cancelled.
//   executing (2)  start() (any thread, under lock_) found it ready and handed
//                  startConnection to runningThread (the shared request
//                  thread unless set). There, under lock_: the "Cookie" header
//                  from APHTTPCookieStorage, the body gzip-compressed when
//                  asked and 160 bytes or more, then connection_ scheduled on
//                  the thread's run loop and started; didStart().
//                  The connection's events arrive on the same thread:
//                  response_ (output stream opened), body bytes written
//                  completely into outputStream_, then finish or failure.
//   finished (3)   finish(): didFinish() (subclasses read the reply there,
//                  on the request thread), then the state moves on and the
//                  queue hears of it. A cancel of a running operation sets
//                  error_ to −999 and hands cancelConnection to the request
//                  thread, which cancels the connection and finishes.
//   paused (−1)    only through setState(); nothing pauses.
//
// Transitions not in stateTransitionIsValid are ignored. finish() runs once:
// a cancellation that meets a load ending on its own finishes it once.
//
// All connection work of every operation runs one after another on the one
// request thread, which lives as long as the process and blocks while idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/dispatch/Operation.h"
#include "os/dispatch/Thread.h"
#include "os/foundation/OutputStream.h"
#include "os/net/URLConnection.h"
#include "os/net/URLConnectionDelegate.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"
#include "rpc/operation/URLOperationState.h"

class ZRURLRequestOperation : public os::dispatch::Operation,
                              public os::net::URLConnectionDelegate {
 public:
  // The shared table's values (rpc/operation/URLOperationState.h).
  using State = paysdk::operation::State;
  static constexpr State kPaused = paysdk::operation::kPaused;
  static constexpr State kNone = paysdk::operation::kNone;
  static constexpr State kReady = paysdk::operation::kReady;
  static constexpr State kExecuting = paysdk::operation::kExecuting;
  static constexpr State kFinished = paysdk::operation::kFinished;
  static constexpr const char* kLockName = "com.vedize.DODU.network.operation.lock";
  // Bodies this long or longer are compressed when requestBodyGZip is on.
  static constexpr std::size_t kGZipThreshold = 160;

  // init: no request and no output stream.
  ZRURLRequestOperation();
  // initWithRequest: the request and an output stream into memory.
  explicit ZRURLRequestOperation(os::net::URLRequest request);
  // initWithRequest:outputStream:.
  ZRURLRequestOperation(os::net::URLRequest request,
                        std::shared_ptr<os::foundation::OutputStream> outputStream);
  ~ZRURLRequestOperation() override;

  // --- the operation protocol ---------------------------------------------
  void start() override;
  void cancel() override;
  bool isAsynchronous() const override { return true; }
  // In state ready and with every dependency done (hides the base's, which
  // the queue asks about dependencies only).
  bool isReady() const;
  bool isExecuting() const { return state() == kExecuting; }
  bool isFinished() const { return state() == kFinished; }

  // --- hooks ---------------------------------------------------------------
  // Shows (didStart) or hides (didFinish) the network activity indicator,
  // on the main queue, when networkActivityIndicatorVisible is on.
  virtual void didStart();
  virtual void didFinish();
  // didFinish, then finished (once).
  void finish();

  // --- state ---------------------------------------------------------------
  State state() const;
  void setState(State state);
  static std::string keyPathFromState(std::int32_t state) {
    return paysdk::operation::keyPathFromState(state);
  }
  static bool stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled) {
    return paysdk::operation::stateTransitionIsValid(from, to, cancelled);
  }

  // --- fields ----------------------------------------------------------------
  std::optional<os::net::URLRequest> request() const;
  void setRequest(os::net::URLRequest request);
  os::net::URLResponsePtr response() const;
  void setResponse(os::net::URLResponsePtr response);
  std::optional<os::Data> responseData() const;
  void setResponseData(std::optional<os::Data> data);
  // The reply decoded by the response's IANA character set (UTF-8 when it
  // names none); computed on first read and kept; nullopt when there is no
  // response or data, or the bytes do not decode.
  std::optional<std::string> responseString();
  // Forgets the decoded reply text (so it is decoded again from new data).
  void setResponseString(std::optional<std::string> text);
  os::ErrorPtr error() const;
  void setError(os::ErrorPtr error);
  std::shared_ptr<os::foundation::OutputStream> outputStream() const;
  std::set<std::string> runLoopModes() const;
  void setRunLoopModes(std::set<std::string> modes);
  std::int64_t totalBytesRead() const { return totalBytesRead_; }
  // The thread where the connection runs; the shared request thread unless set.
  os::dispatch::ThreadPtr runningThread() const;
  void setRunningThread(os::dispatch::ThreadPtr thread);
  const os::dispatch::ThreadPtr& createdThread() const { return createdThread_; }
  bool networkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkActivityIndicatorVisible_ = v; }
  bool requestBodyGZip() const { return requestBodyGZip_; }
  void setRequestBodyGZip(bool v) { requestBodyGZip_ = v; }
  // A hook for subclasses: this class always answers nil.
  virtual os::Value responseObject() const { return os::Value(); }
  void setResponseObject(os::Value object);

  // --- the two steps on the request thread -----------------------------------
  void startConnection();
  void cancelConnection();

  // --- the shared request thread and queue -------------------------------
  static os::dispatch::ThreadPtr URLRequestThread();
  static os::dispatch::OperationQueuePtr defaultOperationQueue();

  // --- connection events (on the request thread) -----------------------------
  void connection_didReceiveResponse(const os::net::URLConnectionPtr& connection,
                                     const os::net::URLResponsePtr& response) override;
  void connection_didReceiveData(const os::net::URLConnectionPtr& connection,
                                 const os::Data& data) override;
  void connectionDidFinishLoading(const os::net::URLConnectionPtr& connection) override;
  void connection_didFailWithError(const os::net::URLConnectionPtr& connection,
                                   const os::ErrorPtr& error) override;
  // RPC replies are kept by the client's own cache, never the platform's.
  os::net::CachedURLResponsePtr connection_willCacheResponse(
      const os::net::URLConnectionPtr& connection,
      const os::net::CachedURLResponsePtr& cachedResponse) override;

 protected:
  mutable std::recursive_mutex lock_;

 private:
  std::shared_ptr<ZRURLRequestOperation> self();
  void closeStream();
  void setIndicator(bool visible);

  std::optional<os::net::URLRequest> request_;
  os::net::URLResponsePtr response_;
  std::optional<os::Data> responseData_;
  std::optional<std::string> responseString_;
  os::ErrorPtr error_;
  std::shared_ptr<os::foundation::OutputStream> outputStream_;
  std::set<std::string> runLoopModes_;
  std::atomic<std::int64_t> totalBytesRead_{0};
  os::dispatch::ThreadPtr runningThread_;
  os::dispatch::ThreadPtr createdThread_;
  std::atomic<bool> networkActivityIndicatorVisible_{true};
  std::atomic<bool> requestBodyGZip_{false};
  os::net::URLConnectionPtr connection_;
  os::Value responseObject_;
  std::atomic<std::int32_t> state_{kNone};
  bool finishing_ = false;
};
