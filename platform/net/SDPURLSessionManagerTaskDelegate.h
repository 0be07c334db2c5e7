// SDPURLSessionManagerTaskDelegate: what a session manager keeps for one
// task from its creation until its completion has been handed on: the body
// bytes received, the upload and download progress (fed by the byte counts
// the session's events report), the download destination and the caller's
// completion handler.
//
// Threads: the session's events reach it on the manager's delegate queue,
// one at a time; its progress blocks run there too.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/foundation/Progress.h"
#include "os/net/URLSessionTask.h"

class SDPURLSessionManager;

class SDPURLSessionManagerTaskDelegate {
 public:
  using ProgressBlock = std::function<void(const os::foundation::Progress& progress)>;
  using CompletionHandler =
      std::function<void(const os::net::URLResponsePtr& response, const os::Value& responseObject,
                         const os::ErrorPtr& error)>;
  using DestinationBlock = std::function<os::URLPtr(const os::URLPtr& targetPath,
                                                    const os::net::URLResponsePtr& response)>;

  SDPURLSessionManagerTaskDelegate();
  ~SDPURLSessionManagerTaskDelegate();

  std::weak_ptr<SDPURLSessionManager> manager;
  os::Data mutableData;
  os::foundation::ProgressPtr uploadProgress;
  os::foundation::ProgressPtr downloadProgress;
  os::URLPtr downloadFileURL;
  DestinationBlock downloadTaskDidFinishDownloading;
  CompletionHandler completionHandler;

  void setUploadProgressBlock(ProgressBlock block);
  void setDownloadProgressBlock(ProgressBlock block);

  // Progress objects take the task's expected counts and cancel, suspend
  // and resume it (held weakly).
  void setupProgressForTask(const os::net::URLSessionTaskPtr& task);
  void cleanUpProgress();

  // --- the session's events, on the delegate queue ---
  void didReceiveData(const os::net::URLSessionTaskPtr& task, const os::Data& data);
  void didSendBodyData(std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend);
  void didWriteData(std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite);
  // Asks the destination block and moves the file there; false (and *error)
  // when the move fails.
  bool didFinishDownloadingToURL(const os::net::URLSessionTaskPtr& task, const os::URLPtr& location,
                                 os::ErrorPtr* error);
  // Hands the outcome on: the handler without serializing on a transport
  // error, else after the manager's response serializer on the processing
  // queue; then the completion notification on the main queue.
  void didCompleteWithError(const os::net::URLSessionTaskPtr& task, const os::ErrorPtr& error);

 private:
  int uploadObserver_ = 0;
  int downloadObserver_ = 0;
};

using SDPURLSessionManagerTaskDelegatePtr = std::shared_ptr<SDPURLSessionManagerTaskDelegate>;
