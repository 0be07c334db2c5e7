// os::net::URLConnection: the older, run-loop based loading API
// (NSURLConnection). A connection delivers its delegate's events on the run
// loop it is scheduled on — the run loop of the thread that started it,
// unless another is given — or on a delegate queue. It holds its delegate
// until it finishes, fails or is cancelled; after cancel() the delegate hears
// nothing more. All connections share one I/O thread. A connection has no
// configuration: the limits of a whole load (its time from start to the end
// of the body, its body's size) come from its request
// (URLRequest::setTimeoutIntervalForResource, setMaximumResponseBodyLength).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/RunLoop.h"
#include "os/net/URLConnectionDelegate.h"

namespace os::net {

class Loader;
class ConnectionLoaderClient;

class URLConnection : public os::Object {
 public:
  // Whether the URL's scheme can be loaded (http, https, file).
  static bool canHandleRequest(const URLRequest& request);
  // A connection started at once on the calling thread's run loop; nullptr
  // when the request can't be handled.
  static URLConnectionPtr connectionWithRequest(const URLRequest& request,
                                                std::shared_ptr<URLConnectionDelegate> delegate);
  // initWithRequest:delegate:startImmediately:.
  static URLConnectionPtr make(const URLRequest& request,
                               std::shared_ptr<URLConnectionDelegate> delegate,
                               bool startImmediately = true);

  // Where events go (before start). The mode is accepted for the record:
  // run loops here always run in the default mode.
  void scheduleInRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                         const std::string& mode = os::dispatch::kDefaultRunLoopMode);
  void unscheduleFromRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                             const std::string& mode = os::dispatch::kDefaultRunLoopMode);
  void setDelegateQueue(os::dispatch::OperationQueuePtr queue);

  // Starts loading (once); without a run loop or queue, on the calling
  // thread's run loop.
  void start();
  // Stops loading; the delegate hears nothing more and is released.
  void cancel();

  const URLRequest& originalRequest() const { return original_; }
  URLRequest currentRequest() const;

  // Loads the request and waits (up to its time-out without progress, or its
  // whole-load limit): the body, or nullopt with *error set. An HTTP error
  // status is not an error. Waiting on the main thread keeps running
  // main-queue work.
  static std::optional<os::Data> sendSynchronousRequest(const URLRequest& request,
                                                        URLResponsePtr* response,
                                                        os::ErrorPtr* error);
  // Loads the request and calls the handler on the queue: response, body
  // (nullopt on error) and error.
  static void sendAsynchronousRequest(
      const URLRequest& request, os::dispatch::OperationQueuePtr queue,
      std::function<void(URLResponsePtr, std::optional<os::Data>, os::ErrorPtr)> handler);

  std::string className() const override { return "NSURLConnection"; }

  ~URLConnection() override;
  URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate);

 private:
  friend class ConnectionLoaderClient;
  URLConnectionPtr self() { return std::static_pointer_cast<URLConnection>(shared_from_this()); }
  void deliver(std::function<void()> work);
  std::shared_ptr<URLConnectionDelegate> delegate() const;

  URLRequest original_;
  mutable std::mutex mutex_;
  URLRequest current_;
  std::shared_ptr<URLConnectionDelegate> delegate_;
  os::dispatch::RunLoopPtr runLoop_;
  os::dispatch::OperationQueuePtr queue_;
  std::shared_ptr<Loader> loader_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cancelled_{false};
};

}  // namespace os::net
