/*
 * Carries one task from its first byte counts to its outcome. Event methods feed the body buffer
 * and two progress objects, whose handlers in turn steer the task. For a download, the finish step
 * must come before completion, because the file URL it records decides what completion reports.
 * Completion takes its settings from the manager, then moves from the calling queue to the
 * processing queue and on to the completion queue; a transport error skips the processing step.
 */
#include "platform/net/SDPURLSessionManagerTaskDelegate.h"

#include "os/foundation/FileManager.h"
#include "os/foundation/NotificationCenter.h"
#include "platform/net/SDPURLSessionManager.h"

// The total of -1 stands until setupProgressForTask puts in the task's own counts.
SDPURLSessionManagerTaskDelegate::SDPURLSessionManagerTaskDelegate()
    : uploadProgress(os::foundation::Progress::progressWithTotalUnitCount(-1)),
      downloadProgress(os::foundation::Progress::progressWithTotalUnitCount(-1)) {}

// Others may still hold the progress objects, so they are detached from the task and the blocks
// here.
SDPURLSessionManagerTaskDelegate::~SDPURLSessionManagerTaskDelegate() { cleanUpProgress(); }

void SDPURLSessionManagerTaskDelegate::setUploadProgressBlock(ProgressBlock block) {
  // The old observer goes first, so at most one block is registered; id 0 means none, which is
  // also how a null block clears it.
  if (uploadObserver_) uploadProgress->removeFractionObserver(uploadObserver_);
  uploadObserver_ = block ? uploadProgress->addFractionObserver(std::move(block)) : 0;
}

void SDPURLSessionManagerTaskDelegate::setDownloadProgressBlock(ProgressBlock block) {
  if (downloadObserver_) downloadProgress->removeFractionObserver(downloadObserver_);
  downloadObserver_ = block ? downloadProgress->addFractionObserver(std::move(block)) : 0;
}

void SDPURLSessionManagerTaskDelegate::setupProgressForTask(
    const os::net::URLSessionTaskPtr& task) {
  // Held weakly so that the handlers don't keep the task alive; once it is gone they do nothing.
  std::weak_ptr<os::net::URLSessionTask> weakTask = task;
  uploadProgress->setTotalUnitCount(task->countOfBytesExpectedToSend());
  downloadProgress->setTotalUnitCount(task->countOfBytesExpectedToReceive());
  for (const auto& progress : {uploadProgress, downloadProgress}) {
    progress->setCancellable(true);
    progress->setCancellationHandler([weakTask] {
      if (auto t = weakTask.lock()) t->cancel();
    });
    progress->setPausable(true);
    progress->setPausingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->suspend();
    });
    progress->setResumingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->resume();
    });
  }
}

// Can run again: the observer ids are 0 after the first pass, so nothing is removed twice.
void SDPURLSessionManagerTaskDelegate::cleanUpProgress() {
  setUploadProgressBlock(nullptr);
  setDownloadProgressBlock(nullptr);
  for (const auto& progress : {uploadProgress, downloadProgress}) {
    progress->setCancellationHandler(nullptr);
    progress->setPausingHandler(nullptr);
    progress->setResumingHandler(nullptr);
  }
}

void SDPURLSessionManagerTaskDelegate::didReceiveData(const os::net::URLSessionTaskPtr& task,
                                                      const os::Data& data) {
  mutableData.insert(mutableData.end(), data.begin(), data.end());
  // The total is refreshed before the completed count. With 500 of 2000 bytes the fraction is
  // 0.25; against a stale total of 100 it would briefly be 5.
  downloadProgress->setTotalUnitCount(task->countOfBytesExpectedToReceive());
  downloadProgress->setCompletedUnitCount(task->countOfBytesReceived());
}

void SDPURLSessionManagerTaskDelegate::didSendBodyData(std::int64_t totalBytesSent,
                                                       std::int64_t totalBytesExpectedToSend) {
  uploadProgress->setTotalUnitCount(totalBytesExpectedToSend);
  uploadProgress->setCompletedUnitCount(totalBytesSent);
}

// The bytes are not passed in, only their counts, so mutableData stays untouched.
void SDPURLSessionManagerTaskDelegate::didWriteData(std::int64_t totalBytesWritten,
                                                    std::int64_t totalBytesExpectedToWrite) {
  downloadProgress->setTotalUnitCount(totalBytesExpectedToWrite);
  downloadProgress->setCompletedUnitCount(totalBytesWritten);
}

bool SDPURLSessionManagerTaskDelegate::didFinishDownloadingToURL(
    const os::net::URLSessionTaskPtr& task, const os::URLPtr& location, os::ErrorPtr* error) {
  // With no block, or a null destination, the file is left at location and downloadFileURL stays
  // null; that counts as success.
  if (!downloadTaskDidFinishDownloading) return true;
  os::URLPtr destination = downloadTaskDidFinishDownloading(location, task->response());
  if (!destination) return true;
  downloadFileURL = destination;
  return os::foundation::FileManager::defaultManager().moveItemAtPath(
      location->fileSystemPath(), destination->fileSystemPath(), error);
}

// If the manager is already gone, the outcome is still delivered: no serializer, the main queue
// and the process-wide group.
void SDPURLSessionManagerTaskDelegate::didCompleteWithError(const os::net::URLSessionTaskPtr& task,
                                                            const os::ErrorPtr& error) {
  auto strongManager = manager.lock();
  SDPHTTPResponseSerializerPtr serializer =
      strongManager ? strongManager->responseSerializer() : nullptr;
  os::dispatch::QueuePtr queue = strongManager ? strongManager->completionQueue() : nullptr;
  if (!queue) queue = os::dispatch::mainQueue();
  os::dispatch::Group group = SDPURLSessionManagerCompletionGroup();
  if (strongManager) {
    // settingsMutex_ is not recursive, so keep calls that might lock it out of this scope.
    std::lock_guard<std::mutex> lock(strongManager->settingsMutex_);
    if (strongManager->completionGroup_) group = *strongManager->completionGroup_;
  }

  os::MutableDict userInfo;
  if (serializer)
    userInfo.set(SDPNetworkingTaskDidCompleteResponseSerializerKey, os::Value(serializer));
  os::Data data;
  // Swapping takes the bytes without copying them and leaves the buffer empty.
  data.swap(mutableData);
  os::URLPtr fileURL = downloadFileURL;
  if (fileURL) {
    userInfo.set(SDPNetworkingTaskDidCompleteAssetPathKey, os::Value(fileURL));
  } else {
    // Must come before data is moved into the processing block below.
    userInfo.set(SDPNetworkingTaskDidCompleteResponseDataKey, os::Value(data));
  }
  // The blocks below capture locals and never this, so the delegate may be destroyed before they
  // run.
  CompletionHandler handler = completionHandler;
  auto post = [task, userInfo] {
    os::dispatch::mainQueue()->async([task, userInfo] {
      os::foundation::NotificationCenter::defaultCenter().post(
          SDPNetworkingTaskDidCompleteNotification, os::Value(task), userInfo.value().copy());
    });
  };

  if (error) {
    userInfo.set(SDPNetworkingTaskDidCompleteErrorKey, os::Value(error));
    group.async(queue, [handler, task, error, post] {
      if (handler) handler(task->response(), os::Value(), error);
      post();
    });
    return;
  }
  // The group is entered only after serializing, so waiting on it does not cover a response still
  // being parsed.
  SDPURLSessionManagerProcessingQueue()->async(
      [handler, task, serializer, data = std::move(data), fileURL, userInfo, group, queue, post] {
        os::ErrorPtr serializationError;
        os::Value responseObject;
        if (serializer)
          responseObject = serializer->responseObjectForResponse(
              task->response(), std::optional<os::Data>(data), &serializationError);
        // The serializer runs for downloads too: its object gives way to the file URL but its
        // error is kept, so the handler can receive both.
        if (fileURL) responseObject = os::Value(fileURL);
        os::MutableDict info = userInfo;
        if (!responseObject.isNil())
          info.set(SDPNetworkingTaskDidCompleteSerializedResponseKey, responseObject);
        if (serializationError)
          info.set(SDPNetworkingTaskDidCompleteErrorKey, os::Value(serializationError));
        group.async(queue, [handler, task, responseObject, serializationError, post] {
          if (handler) handler(task->response(), responseObject, serializationError);
          post();
        });
      });
}
