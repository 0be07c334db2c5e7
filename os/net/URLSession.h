// os::net::URLSession: makes and runs tasks (NSURLSession). Each session has
// its own libcurl multi handle on one I/O thread, so many transfers run at
// once and nothing blocks the caller; events and completion handlers arrive
// on the delegate queue (an operation queue running one block at a time
// unless one is given). A task made with a completion handler reports its
// response, data and completion only to that handler; redirects,
// challenges and upload progress still go to the delegate.
//
// The session holds its delegate until it is invalidated, as on the
// platform; the shared session has no delegate and is never invalidated.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/dispatch/OperationQueue.h"
#include "os/net/URLSessionConfiguration.h"
#include "os/net/URLSessionDataTask.h"
#include "os/net/URLSessionDelegate.h"
#include "os/net/URLSessionDownloadTask.h"
#include "os/net/URLSessionUploadTask.h"

namespace os::net {

struct LoaderContext;
class Transport;
class TrustDecisions;

class URLSession : public os::Object {
 public:
  static URLSessionPtr sharedSession();
  static URLSessionPtr sessionWithConfiguration(const URLSessionConfiguration& configuration);
  // delegate may be null; a null queue gives a new serial operation queue.
  static URLSessionPtr sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                std::shared_ptr<URLSessionDelegate> delegate,
                                                os::dispatch::OperationQueuePtr delegateQueue);

  const URLSessionConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<URLSessionDelegate> delegate() const;
  const os::dispatch::OperationQueuePtr& delegateQueue() const { return delegateQueue_; }
  std::string sessionDescription() const;
  void setSessionDescription(std::string text);

  // --- tasks (made suspended) ---
  std::shared_ptr<URLSessionDataTask> dataTaskWithRequest(const URLRequest& request);
  std::shared_ptr<URLSessionDataTask> dataTaskWithRequest_completionHandler(
      const URLRequest& request, DataTaskCompletion completionHandler);
  std::shared_ptr<URLSessionDataTask> dataTaskWithURL(const os::URLPtr& url);
  std::shared_ptr<URLSessionDataTask> dataTaskWithURL_completionHandler(
      const os::URLPtr& url, DataTaskCompletion completionHandler);

  std::shared_ptr<URLSessionUploadTask> uploadTaskWithRequest_fromData(const URLRequest& request,
                                                                       os::Data body);
  std::shared_ptr<URLSessionUploadTask> uploadTaskWithRequest_fromData_completionHandler(
      const URLRequest& request, os::Data body, DataTaskCompletion completionHandler);
  // The body is the file's contents; a missing file completes with −1100.
  std::shared_ptr<URLSessionUploadTask> uploadTaskWithRequest_fromFile(const URLRequest& request,
                                                                       const os::URLPtr& fileURL);
  std::shared_ptr<URLSessionUploadTask> uploadTaskWithRequest_fromFile_completionHandler(
      const URLRequest& request, const os::URLPtr& fileURL, DataTaskCompletion completionHandler);
  // The body is the request's body stream.
  std::shared_ptr<URLSessionUploadTask> uploadTaskWithStreamedRequest(const URLRequest& request);

  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithRequest(const URLRequest& request);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithRequest_completionHandler(
      const URLRequest& request, DownloadTaskCompletion completionHandler);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithURL(const os::URLPtr& url);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithURL_completionHandler(
      const os::URLPtr& url, DownloadTaskCompletion completionHandler);

  // The tasks not yet completed, by kind, on the delegate queue.
  void getTasksWithCompletionHandler(
      std::function<void(std::vector<std::shared_ptr<URLSessionDataTask>>,
                         std::vector<std::shared_ptr<URLSessionUploadTask>>,
                         std::vector<std::shared_ptr<URLSessionDownloadTask>>)>
          completionHandler);
  void getAllTasksWithCompletionHandler(
      std::function<void(std::vector<URLSessionTaskPtr>)> completionHandler);

  // No new tasks; when the running ones have completed the delegate hears
  // didBecomeInvalidWithError(nullptr) and is released.
  void finishTasksAndInvalidate();
  // The same, cancelling every task first.
  void invalidateAndCancel();

  std::string className() const override { return "__NSURLSessionLocal"; }

  ~URLSession() override;
  URLSession(const URLSessionConfiguration& configuration,
             std::shared_ptr<URLSessionDelegate> delegate,
             os::dispatch::OperationQueuePtr delegateQueue, bool shared);

 private:
  friend class URLSessionTask;
  friend class TaskLoaderClient;

  URLSessionPtr self() { return std::static_pointer_cast<URLSession>(shared_from_this()); }
  template <typename T>
  std::shared_ptr<T> makeTask(URLRequest request);
  void prepare(const URLSessionTaskPtr& task);
  // Runs work on the delegate queue.
  void deliver(std::function<void()> work);
  void taskCompleted(const URLSessionTaskPtr& task);
  void becomeInvalidIfDone();
  unsigned long nextIdentifier() { return ++lastIdentifier_; }

  URLSessionConfiguration configuration_;
  std::shared_ptr<const LoaderContext> context_;
  os::dispatch::OperationQueuePtr delegateQueue_;
  bool shared_;
  mutable std::mutex mutex_;
  std::shared_ptr<URLSessionDelegate> delegate_;
  std::string description_;
  std::map<unsigned long, URLSessionTaskPtr> tasks_;
  bool invalidated_ = false;
  bool invalidationDelivered_ = false;
  std::atomic<unsigned long> lastIdentifier_{0};
};

}  // namespace os::net
