// os::net::URLSessionDelegate: the events of a session and its tasks
// (NSURLSessionDelegate, task, data and download delegates in one class).
// Every method is optional; the defaults do what the platform does when a
// delegate doesn't implement one: allow the response, follow the redirect
// unchanged, handle a challenge by default (a task-level challenge goes to
// the session-level method), cache the proposed response. Events arrive on
// the session's delegate queue, in order per task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/foundation/InputStream.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLAuthenticationChallenge.h"
#include "os/net/URLRequest.h"
#include "os/net/URLSessionTask.h"

namespace os::net {

class URLSession;
class URLSessionTask;
class URLSessionDataTask;
class URLSessionDownloadTask;
using URLSessionPtr = std::shared_ptr<URLSession>;

enum class URLSessionResponseDisposition {
  Cancel = 0,
  Allow = 1,
  BecomeDownload = 2,
  BecomeStream = 3,  // taken as Allow
};

class URLSessionDelegate {
 public:
  virtual ~URLSessionDelegate() = default;

  // --- session ---
  virtual void URLSession_didBecomeInvalidWithError(const URLSessionPtr& /*session*/,
                                                    const os::ErrorPtr& /*error*/) {}
  virtual void URLSession_didReceiveChallenge(const URLSessionPtr& /*session*/,
                                              const URLAuthenticationChallengePtr& /*challenge*/,
                                              AuthChallengeCompletion completionHandler) {
    completionHandler(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }

  // --- task ---
  // Answer the request to follow, or nullopt to receive the redirect
  // response itself.
  virtual void URLSession_task_willPerformHTTPRedirection(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionTask>& /*task*/,
      const HTTPURLResponsePtr& /*response*/, URLRequest newRequest,
      std::function<void(std::optional<URLRequest>)> completionHandler) {
    completionHandler(std::move(newRequest));
  }
  virtual void URLSession_task_didReceiveChallenge(const URLSessionPtr& session,
                                                   const std::shared_ptr<URLSessionTask>& /*task*/,
                                                   const URLAuthenticationChallengePtr& challenge,
                                                   AuthChallengeCompletion completionHandler) {
    URLSession_didReceiveChallenge(session, challenge, std::move(completionHandler));
  }
  // A streamed body must be sent again from its start (a 307 or 308 redirect
  // keeps the method and the body). Answer a new stream over the same bytes,
  // or nullptr to fail the task with −1021. By default a copy of the
  // original request's body stream, when it can be copied.
  virtual void URLSession_task_needNewBodyStream(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionTask>& task,
      std::function<void(std::shared_ptr<os::foundation::InputStream>)> completionHandler) {
    const auto& stream = task->originalRequest().HTTPBodyStream();
    completionHandler(stream ? stream->copyStream() : nullptr);
  }
  virtual void URLSession_task_didSendBodyData(const URLSessionPtr& /*session*/,
                                               const std::shared_ptr<URLSessionTask>& /*task*/,
                                               std::int64_t /*bytesSent*/,
                                               std::int64_t /*totalBytesSent*/,
                                               std::int64_t /*totalBytesExpectedToSend*/) {}
  virtual void URLSession_task_didCompleteWithError(const URLSessionPtr& /*session*/,
                                                    const std::shared_ptr<URLSessionTask>& /*task*/,
                                                    const os::ErrorPtr& /*error*/) {}

  // --- data task ---
  virtual void URLSession_dataTask_didReceiveResponse(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionDataTask>& /*dataTask*/,
      const URLResponsePtr& /*response*/,
      std::function<void(URLSessionResponseDisposition)> completionHandler) {
    completionHandler(URLSessionResponseDisposition::Allow);
  }
  virtual void URLSession_dataTask_didBecomeDownloadTask(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionDataTask>& /*dataTask*/,
      const std::shared_ptr<URLSessionDownloadTask>& /*downloadTask*/) {}
  virtual void URLSession_dataTask_didReceiveData(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionDataTask>& /*dataTask*/,
      const os::Data& /*data*/) {}
  // Answer the response to store (possibly changed), or nullptr.
  virtual void URLSession_dataTask_willCacheResponse(
      const URLSessionPtr& /*session*/, const std::shared_ptr<URLSessionDataTask>& /*dataTask*/,
      const CachedURLResponsePtr& proposedResponse,
      std::function<void(CachedURLResponsePtr)> completionHandler) {
    completionHandler(proposedResponse);
  }

  // --- download task ---
  // The file is removed when this returns: move or read it here.
  virtual void URLSession_downloadTask_didFinishDownloadingToURL(
      const URLSessionPtr& /*session*/,
      const std::shared_ptr<URLSessionDownloadTask>& /*downloadTask*/,
      const os::URLPtr& /*location*/) {}
  virtual void URLSession_downloadTask_didWriteData(
      const URLSessionPtr& /*session*/,
      const std::shared_ptr<URLSessionDownloadTask>& /*downloadTask*/,
      std::int64_t /*bytesWritten*/, std::int64_t /*totalBytesWritten*/,
      std::int64_t /*totalBytesExpectedToWrite*/) {}
  // A download went on from resume data at the offset. Sessions here make no
  // resume data, so they never send this; it is part of the interface the
  // system's delegates implement.
  virtual void URLSession_downloadTask_didResumeAtOffset(
      const URLSessionPtr& /*session*/,
      const std::shared_ptr<URLSessionDownloadTask>& /*downloadTask*/, std::int64_t /*fileOffset*/,
      std::int64_t /*expectedTotalBytes*/) {}

  // --- background sessions ---
  // Every event of a background session has been delivered. Sessions here
  // run in the foreground only and never send this.
  virtual void URLSessionDidFinishEventsForBackgroundURLSession(const URLSessionPtr& /*session*/) {}
};

}  // namespace os::net
