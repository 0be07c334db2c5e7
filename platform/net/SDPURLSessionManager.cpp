/*
 * Runs the tasks of one URL session and passes the session's events on to a delegate per task and
 * to optional blocks set on the manager. SessionDelegate receives the events and holds the manager
 * weakly; the manager finds the task's delegate by task identifier in a table guarded by lock_. A
 * new task is first entered in that table and then given its progress blocks, and its completion
 * takes the entry out again. Resume and suspend travel separately, as notifications from a
 * process-wide hook to per-task observers, which announce them again on the main queue.
 */
#include "platform/net/SDPURLSessionManager.h"

#include <cinttypes>
#include <cstdio>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Semaphore.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/NotificationCenter.h"
#include "platform/net/SDPJSONResponseSerializer.h"

namespace {

using os::foundation::NotificationCenter;

// The text serves two ends: it appears in description(), and it is the mark by which a manager
// knows its own tasks. The buffer of 32 characters leaves ample room for a 64-bit address in hex.
std::string addressText(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// os/net's hook turned into the process-wide announcements, installed once
// when the first manager is made.
void installTaskControlHook() {
  // With call_once a second thread waits until the hook is in place, so no manager gets past setUp
  // without it.
  static std::once_flag once;
  std::call_once(once, [] {
    os::net::URLSessionTask::setControlHook([](const os::net::URLSessionTaskPtr& task,
                                               os::net::URLSessionTaskControl call,
                                               os::net::URLSessionTaskState before) {
      // Only a real change of state is announced: resume on a task that is already running, or
      // suspend on one already suspended, posts nothing. Calling resume twice in a row on a
      // suspended task therefore gives one notification once the first call has set it running.
      if (call == os::net::URLSessionTaskControl::Resume &&
          before != os::net::URLSessionTaskState::Running) {
        NotificationCenter::defaultCenter().post(SDPNSURLSessionTaskDidResumeNotification,
                                                 os::Value(task));
      } else if (call == os::net::URLSessionTaskControl::Suspend &&
                 before != os::net::URLSessionTaskState::Suspended) {
        NotificationCenter::defaultCenter().post(SDPNSURLSessionTaskDidSuspendNotification,
                                                 os::Value(task));
      }
    });
  });
}

}  // namespace

// The queue is created on the first call and shared by all managers. It is concurrent, so blocks
// put on it may overlap and finish in a different order from the one they were queued in.
const os::dispatch::QueuePtr& SDPURLSessionManagerProcessingQueue() {
  static const os::dispatch::QueuePtr queue =
      os::dispatch::makeConcurrentQueue("com.sdpnet.networking.session.manager.processing");
  return queue;
}

// One group shared by the process. NoDestructor keeps it from being destroyed at exit, when work
// on other threads may still use it.
const os::dispatch::Group& SDPURLSessionManagerCompletionGroup() {
  static os::NoDestructor<os::dispatch::Group> group;
  return *group;
}

// The session's delegate: forwards every event to the manager, held weakly
// (the session holds its delegate, the manager its session).
class SDPURLSessionManager::SessionDelegate : public os::net::URLSessionDelegate {
 public:
  // Set in setUp before the session exists. Each callback locks it into a strong pointer for the
  // length of the event, so the manager cannot be destroyed halfway through.
  std::weak_ptr<SDPURLSessionManager> owner;

  void URLSession_didBecomeInvalidWithError(const URLSessionPtr& session,
                                            const os::ErrorPtr& error) override {
    if (auto m = owner.lock()) m->didBecomeInvalid(session, error);
  }
  void URLSession_didReceiveChallenge(const URLSessionPtr& session,
                                      const os::net::URLAuthenticationChallengePtr& challenge,
                                      os::net::AuthChallengeCompletion completion) override {
    // The session waits for an answer, so completion has to be called on each path, even when the
    // manager is gone; other events are simply dropped in that case.
    auto m = owner.lock();
    if (!m)
      return completion(os::net::URLSessionAuthChallengeDisposition::PerformDefaultHandling,
                        nullptr);
    // A block set on the manager replaces the security policy for this challenge; answerChallenge
    // is consulted only without one. The flag true marks the challenge as one of the whole
    // session, which matters when no credential can be made.
    ChallengeAnswer answer = m->sessionDidReceiveAuthenticationChallenge
                                 ? m->sessionDidReceiveAuthenticationChallenge(session, challenge)
                                 : m->answerChallenge(challenge, true);
    completion(answer.first, answer.second);
  }
  void URLSession_task_willPerformHTTPRedirection(
      const URLSessionPtr& session, const TaskPtr& task,
      const os::net::HTTPURLResponsePtr& response, os::net::URLRequest newRequest,
      std::function<void(std::optional<os::net::URLRequest>)> completion) override {
    // Without a block the redirect is followed with the proposed request unchanged.
    auto m = owner.lock();
    if (m && m->taskWillPerformHTTPRedirection) {
      completion(m->taskWillPerformHTTPRedirection(session, task, response, newRequest));
    } else {
      completion(std::move(newRequest));
    }
  }
  void URLSession_task_didReceiveChallenge(const URLSessionPtr& session, const TaskPtr& task,
                                           const os::net::URLAuthenticationChallengePtr& challenge,
                                           os::net::AuthChallengeCompletion completion) override {
    auto m = owner.lock();
    if (!m)
      return completion(os::net::URLSessionAuthChallengeDisposition::PerformDefaultHandling,
                        nullptr);
    // As at session level, the block takes the place of the policy check. The flag false makes
    // answerChallenge return UseCredential even if the credential is null.
    ChallengeAnswer answer =
        m->taskDidReceiveAuthenticationChallenge
            ? m->taskDidReceiveAuthenticationChallenge(session, task, challenge)
            : m->answerChallenge(challenge, false);
    completion(answer.first, answer.second);
  }
  void URLSession_task_needNewBodyStream(
      const URLSessionPtr& session, const TaskPtr& task,
      std::function<void(std::shared_ptr<os::foundation::InputStream>)> completion) override {
    auto m = owner.lock();
    if (m && m->taskNeedNewBodyStream) {
      completion(m->taskNeedNewBodyStream(session, task));
      return;
    }
    // A stream that has been read cannot be sent again from its start, so a copy of the original
    // request's stream is handed over. A request without a stream answers with null, and
    // completion is still called.
    const auto& stream = task->originalRequest().HTTPBodyStream();
    completion(stream ? stream->copyStream() : nullptr);
  }
  void URLSession_task_didSendBodyData(const URLSessionPtr& session, const TaskPtr& task,
                                       std::int64_t sent, std::int64_t total,
                                       std::int64_t expected) override {
    if (auto m = owner.lock()) m->didSendBodyData(session, task, sent, total, expected);
  }
  void URLSession_task_didCompleteWithError(const URLSessionPtr& session, const TaskPtr& task,
                                            const os::ErrorPtr& error) override {
    if (auto m = owner.lock()) m->didComplete(session, task, error);
  }
  void URLSession_dataTask_didReceiveResponse(
      const URLSessionPtr& session, const DataTaskPtr& task,
      const os::net::URLResponsePtr& response,
      std::function<void(os::net::URLSessionResponseDisposition)> completion) override {
    // A manager that is gone or has no block lets the response through, so the task goes on
    // loading.
    auto m = owner.lock();
    completion(m && m->dataTaskDidReceiveResponse
                   ? m->dataTaskDidReceiveResponse(session, task, response)
                   : os::net::URLSessionResponseDisposition::Allow);
  }
  void URLSession_dataTask_didBecomeDownloadTask(const URLSessionPtr& session,
                                                 const DataTaskPtr& dataTask,
                                                 const DownloadTaskPtr& downloadTask) override {
    if (auto m = owner.lock()) m->didBecomeDownloadTask(session, dataTask, downloadTask);
  }
  void URLSession_dataTask_didReceiveData(const URLSessionPtr& session, const DataTaskPtr& task,
                                          const os::Data& data) override {
    if (auto m = owner.lock()) m->didReceiveData(session, task, data);
  }
  void URLSession_dataTask_willCacheResponse(
      const URLSessionPtr& session, const DataTaskPtr& task,
      const os::net::CachedURLResponsePtr& proposed,
      std::function<void(os::net::CachedURLResponsePtr)> completion) override {
    // Without a block the proposed response is passed back as it came, which leaves the caching
    // decision with the session.
    auto m = owner.lock();
    completion(m && m->dataTaskWillCacheResponse
                   ? m->dataTaskWillCacheResponse(session, task, proposed)
                   : proposed);
  }
  void URLSession_downloadTask_didFinishDownloadingToURL(const URLSessionPtr& session,
                                                         const DownloadTaskPtr& task,
                                                         const os::URLPtr& location) override {
    if (auto m = owner.lock()) m->didFinishDownloading(session, task, location);
  }
  void URLSession_downloadTask_didWriteData(const URLSessionPtr& session,
                                            const DownloadTaskPtr& task, std::int64_t written,
                                            std::int64_t total, std::int64_t expected) override {
    if (auto m = owner.lock()) m->didWriteData(session, task, written, total, expected);
  }
  void URLSession_downloadTask_didResumeAtOffset(const URLSessionPtr& session,
                                                 const DownloadTaskPtr& task, std::int64_t offset,
                                                 std::int64_t expected) override {
    // A resume offset goes only to the manager's block; the task's own delegate is not told of it
    // here.
    auto m = owner.lock();
    if (m && m->downloadTaskDidResume) m->downloadTaskDidResume(session, task, offset, expected);
  }
  void URLSessionDidFinishEventsForBackgroundURLSession(const URLSessionPtr& session) override {
    auto m = owner.lock();
    if (!m || !m->didFinishEventsForBackgroundURLSession) return;
    // The block is copied before the hop to the main queue, so the queued call depends neither on
    // the manager staying alive nor on the property keeping its value.
    auto block = m->didFinishEventsForBackgroundURLSession;
    os::dispatch::mainQueue()->async([block, session] { block(session); });
  }
};

// ---- creation ---------------------------------------------------------------

std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::manager(
    std::optional<os::net::URLSessionConfiguration> configuration) {
  // Construction takes two steps because setUp calls shared_from_this, which works only once a
  // shared_ptr owns the object. A manager made without setUp has no session, and the task methods
  // use session_ unchecked.
  auto m = std::make_shared<SDPURLSessionManager>(std::move(configuration));
  m->setUp();
  return m;
}

SDPURLSessionManager::SDPURLSessionManager(
    std::optional<os::net::URLSessionConfiguration> configuration)
    : configuration_(configuration
                         ? std::move(*configuration)
                         : os::net::URLSessionConfiguration::defaultSessionConfiguration()),
      operationQueue_(os::dispatch::OperationQueue::make()),
      reachabilityManager_(SDPNetworkReachabilityManager::sharedManager()),
      responseSerializer_(SDPJSONResponseSerializer::serializer()),
      securityPolicy_(SDPSecurityPolicy::defaultPolicy()) {
  // The session gets this queue for its delegate callbacks. One operation at a time keeps events
  // from overlapping, so a delegate does not see data and completion of its task at the same
  // moment.
  operationQueue_->setMaxConcurrentOperationCount(1);
}

void SDPURLSessionManager::setUp() {
  installTaskControlHook();
  sessionDelegate_ = std::make_shared<SessionDelegate>();
  // The owner is filled in before the session is made, so the first event already finds its
  // manager.
  sessionDelegate_->owner = std::static_pointer_cast<SDPURLSessionManager>(shared_from_this());
  session_ = os::net::URLSession::sessionWithConfiguration(configuration_, sessionDelegate_,
                                                           operationQueue_);
}

SDPURLSessionManager::~SDPURLSessionManager() {
  std::map<unsigned long, SDPURLSessionManagerTaskDelegatePtr> delegates;
  {
    // The table is emptied by a swap under the lock, and the observers are removed after the lock
    // is released, since removal can wait for an observer that needs the lock. The local map keeps
    // the delegates alive meanwhile, as their addresses are the keys of their observers.
    std::lock_guard<std::mutex> lock(lock_);
    delegates.swap(mutableTaskDelegatesKeyedByTaskIdentifier_);
  }
  for (const auto& [identifier, delegate] : delegates)
    NotificationCenter::defaultCenter().removeObserver(delegate.get());
}

// The address is unique among living managers. addDelegate writes it into each task, and
// taskDidResume and taskDidSuspend compare against it, so the text must stay the same for the
// manager's whole life.
std::string SDPURLSessionManager::taskDescriptionForSessionTasks() const {
  return addressText(this);
}

// Before setUp has run there is no session, and "(null)" is printed in its place.
std::string SDPURLSessionManager::description() const {
  return os::format("<%@: %@, session: %@, operationQueue: %@>", className(), addressText(this),
                    session_ ? session_->description() : std::string("(null)"),
                    addressText(operationQueue_.get()));
}

// The pointer is copied under the mutex, so a caller keeps the serializer it got even if another
// thread sets a new one. The settings have a mutex of their own, so reading one does not wait for
// the task table.
SDPHTTPResponseSerializerPtr SDPURLSessionManager::responseSerializer() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return responseSerializer_;
}
void SDPURLSessionManager::setResponseSerializer(SDPHTTPResponseSerializerPtr serializer) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  responseSerializer_ = std::move(serializer);
}
SDPSecurityPolicyPtr SDPURLSessionManager::securityPolicy() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return securityPolicy_;
}
void SDPURLSessionManager::setSecurityPolicy(SDPSecurityPolicyPtr policy) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  securityPolicy_ = std::move(policy);
}
void SDPURLSessionManager::setCompletionQueue(os::dispatch::QueuePtr queue) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  completionQueue_ = std::move(queue);
}
os::dispatch::QueuePtr SDPURLSessionManager::completionQueue() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return completionQueue_;
}
void SDPURLSessionManager::setCompletionGroup(std::optional<os::dispatch::Group> group) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  completionGroup_ = std::move(group);
}

// ---- the task table ---------------------------------------------------------

SDPURLSessionManagerTaskDelegatePtr SDPURLSessionManager::delegateForTask(
    const TaskPtr& task) const {
  // A null task and a task without an entry both give null, so callers have to test the result.
  // The returned pointer shares ownership and stays valid after the entry has been removed.
  if (!task) return nullptr;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = mutableTaskDelegatesKeyedByTaskIdentifier_.find(task->taskIdentifier());
  return it == mutableTaskDelegatesKeyedByTaskIdentifier_.end() ? nullptr : it->second;
}

void SDPURLSessionManager::setDelegate(const SDPURLSessionManagerTaskDelegatePtr& delegate,
                                       const TaskPtr& task) {
  // The observers capture the manager weakly. A strong capture would keep it alive through its own
  // observers, and the destructor that removes them could never run.
  std::weak_ptr<SDPURLSessionManager> weakSelf =
      std::static_pointer_cast<SDPURLSessionManager>(shared_from_this());
  std::lock_guard<std::mutex> lock(lock_);
  // The index operator makes an empty slot for a new identifier. If another delegate sits there,
  // its observers are removed first, or they would go on reacting under a delegate that the table
  // no longer knows.
  auto& slot = mutableTaskDelegatesKeyedByTaskIdentifier_[task->taskIdentifier()];
  if (slot && slot != delegate) NotificationCenter::defaultCenter().removeObserver(slot.get());
  slot = delegate;
  delegate->setupProgressForTask(task);
  // The delegate's address is the key and the task is the filter, so this observer hears only of
  // its own task. Both observers share the key, which lets a single removeObserver call take them
  // away together.
  NotificationCenter::defaultCenter().addObserver(
      delegate.get(), SDPNSURLSessionTaskDidResumeNotification, task.get(),
      [weakSelf](const os::foundation::Notification& n) {
        auto self = weakSelf.lock();
        auto t = n.object.objectAs<os::net::URLSessionTask>();
        if (self && t) self->taskDidResume(t);
      });
  NotificationCenter::defaultCenter().addObserver(
      delegate.get(), SDPNSURLSessionTaskDidSuspendNotification, task.get(),
      [weakSelf](const os::foundation::Notification& n) {
        auto self = weakSelf.lock();
        auto t = n.object.objectAs<os::net::URLSessionTask>();
        if (self && t) self->taskDidSuspend(t);
      });
}

void SDPURLSessionManager::addDelegate(const TaskPtr& task, CompletionHandler completionHandler) {
  auto delegate = std::make_shared<SDPURLSessionManagerTaskDelegate>();
  delegate->manager = std::static_pointer_cast<SDPURLSessionManager>(shared_from_this());
  delegate->completionHandler = std::move(completionHandler);
  // The mark is written before setDelegate registers the observers, so taskDidResume recognises
  // the task from its first resume on.
  task->setTaskDescription(taskDescriptionForSessionTasks());
  setDelegate(delegate, task);
}

void SDPURLSessionManager::removeDelegateForTask(const TaskPtr& task) {
  // This local pointer keeps the delegate alive after the entry is erased, as its address is still
  // needed to remove the observers. A task without an entry returns early, so a second call for
  // the same task does nothing.
  SDPURLSessionManagerTaskDelegatePtr delegate;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = mutableTaskDelegatesKeyedByTaskIdentifier_.find(task->taskIdentifier());
    if (it == mutableTaskDelegatesKeyedByTaskIdentifier_.end()) return;
    delegate = it->second;
    mutableTaskDelegatesKeyedByTaskIdentifier_.erase(it);
  }
  // Outside the lock: removal waits for a running observer call, which may
  // itself need the lock.
  delegate->cleanUpProgress();
  NotificationCenter::defaultCenter().removeObserver(delegate.get());
}

void SDPURLSessionManager::taskDidResume(const TaskPtr& task) {
  // The announcement is made only while the task still carries this manager's mark; a task whose
  // description has been changed since is passed over in silence.
  if (task->taskDescription() != taskDescriptionForSessionTasks()) return;
  // The task is captured by value and so lives until the main queue gets to the post.
  os::dispatch::mainQueue()->async([task] {
    NotificationCenter::defaultCenter().post(SDPNetworkingTaskDidResumeNotification,
                                             os::Value(task));
  });
}

void SDPURLSessionManager::taskDidSuspend(const TaskPtr& task) {
  // The same test as for resume: without this manager's mark, the suspension is not announced.
  if (task->taskDescription() != taskDescriptionForSessionTasks()) return;
  os::dispatch::mainQueue()->async([task] {
    NotificationCenter::defaultCenter().post(SDPNetworkingTaskDidSuspendNotification,
                                             os::Value(task));
  });
}

// ---- tasks ------------------------------------------------------------------

SDPURLSessionManager::DataTaskPtr SDPURLSessionManager::dataTaskWithRequest(
    const os::net::URLRequest& request, CompletionHandler completionHandler) {
  return dataTaskWithRequest(request, nullptr, nullptr, std::move(completionHandler));
}

SDPURLSessionManager::DataTaskPtr SDPURLSessionManager::dataTaskWithRequest(
    const os::net::URLRequest& request, ProgressBlock uploadProgress,
    ProgressBlock downloadProgress, CompletionHandler completionHandler) {
  // The order matters: addDelegate makes the table entry that delegateForTask looks up in the next
  // step. Nothing here resumes the task, so starting it is left to the caller.
  auto task = session_->dataTaskWithRequest(request);
  addDelegate(task, std::move(completionHandler));
  auto delegate = delegateForTask(task);
  delegate->setUploadProgressBlock(std::move(uploadProgress));
  delegate->setDownloadProgressBlock(std::move(downloadProgress));
  return task;
}

SDPURLSessionManager::UploadTaskPtr SDPURLSessionManager::uploadTaskWithRequest_fromFile(
    const os::net::URLRequest& request, const os::URLPtr& fileURL, ProgressBlock progress,
    CompletionHandler completionHandler) {
  // The retries below need both the flag and a configuration with an identifier; in any other
  // session a null task is final after this first call.
  auto task = session_->uploadTaskWithRequest_fromFile(request, fileURL);
  // A background session may refuse at first: ask again, 4 attempts in all.
  for (int attempt = 0; !task && attemptsToRecreateUploadTasksForBackgroundSessions &&
                        !configuration_.identifier.empty() && attempt < 3;
       ++attempt)
    task = session_->uploadTaskWithRequest_fromFile(request, fileURL);
  // This has to come before addDelegate, which uses the task unchecked. The completion handler is
  // dropped without being called, so a null result is the caller's only sign of the failure.
  if (!task) return nullptr;
  addDelegate(task, std::move(completionHandler));
  delegateForTask(task)->setUploadProgressBlock(std::move(progress));
  return task;
}

SDPURLSessionManager::UploadTaskPtr SDPURLSessionManager::uploadTaskWithRequest_fromData(
    const os::net::URLRequest& request, const os::Data& bodyData, ProgressBlock progress,
    CompletionHandler completionHandler) {
  // The body is passed beside the request. Only upload progress is wired up here; a caller who
  // wants download progress can fetch it with downloadProgressForTask.
  auto task = session_->uploadTaskWithRequest_fromData(request, bodyData);
  addDelegate(task, std::move(completionHandler));
  delegateForTask(task)->setUploadProgressBlock(std::move(progress));
  return task;
}

SDPURLSessionManager::UploadTaskPtr SDPURLSessionManager::uploadTaskWithStreamedRequest(
    const os::net::URLRequest& request, ProgressBlock progress,
    CompletionHandler completionHandler) {
  // When the session asks for a body stream, the delegate above copies the one in the request, so
  // that stream must support copyStream unless taskNeedNewBodyStream is set.
  auto task = session_->uploadTaskWithStreamedRequest(request);
  addDelegate(task, std::move(completionHandler));
  delegateForTask(task)->setUploadProgressBlock(std::move(progress));
  return task;
}

SDPURLSessionManager::DownloadTaskPtr SDPURLSessionManager::downloadTaskWithRequest(
    const os::net::URLRequest& request, ProgressBlock progress, DestinationBlock destination,
    CompletionHandler completionHandler) {
  auto task = session_->downloadTaskWithRequest(request);
  addDelegate(task, std::move(completionHandler));
  auto delegate = delegateForTask(task);
  delegate->setDownloadProgressBlock(std::move(progress));
  // The hook is set only for a real destination. Wrapping an empty std::function would give a hook
  // that looks set but throws when it is called.
  if (destination) {
    delegate->downloadTaskDidFinishDownloading =
        [destination](const os::URLPtr& location, const os::net::URLResponsePtr& response) {
          return destination(location, response);
        };
  }
  return task;
}

os::foundation::ProgressPtr SDPURLSessionManager::uploadProgressForTask(const TaskPtr& task) const {
  // The result is null once the task has completed, because didComplete takes the delegate out of
  // the table; a caller who needs the progress longer must keep the pointer.
  auto delegate = delegateForTask(task);
  return delegate ? delegate->uploadProgress : nullptr;
}

os::foundation::ProgressPtr SDPURLSessionManager::downloadProgressForTask(
    const TaskPtr& task) const {
  auto delegate = delegateForTask(task);
  return delegate ? delegate->downloadProgress : nullptr;
}

// Turns the session's asynchronous listing into a blocking call. Kind 1 selects data, 2 upload and
// 3 download tasks, while 0 takes all three lists in that order. If the handler needs the calling
// thread in order to run, the wait never ends.
std::vector<SDPURLSessionManager::TaskPtr> SDPURLSessionManager::tasksOfKind(int kind) const {
  std::vector<TaskPtr> result;
  os::dispatch::Semaphore semaphore(0);
  // Capturing the locals by reference works because wait() holds this frame until the handler has
  // signalled, which it does as its last step, after filling the result.
  session_->getTasksWithCompletionHandler(
      [&result, &semaphore, kind](std::vector<DataTaskPtr> data, std::vector<UploadTaskPtr> upload,
                                  std::vector<DownloadTaskPtr> download) {
        if (kind == 0 || kind == 1) result.insert(result.end(), data.begin(), data.end());
        if (kind == 0 || kind == 2) result.insert(result.end(), upload.begin(), upload.end());
        if (kind == 0 || kind == 3) result.insert(result.end(), download.begin(), download.end());
        semaphore.signal();
      });
  semaphore.wait();
  return result;
}

std::vector<SDPURLSessionManager::TaskPtr> SDPURLSessionManager::tasks() const {
  return tasksOfKind(0);
}
std::vector<SDPURLSessionManager::TaskPtr> SDPURLSessionManager::dataTasks() const {
  return tasksOfKind(1);
}
std::vector<SDPURLSessionManager::TaskPtr> SDPURLSessionManager::uploadTasks() const {
  return tasksOfKind(2);
}
std::vector<SDPURLSessionManager::TaskPtr> SDPURLSessionManager::downloadTasks() const {
  return tasksOfKind(3);
}

void SDPURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
  // The block holds the session itself, so the invalidation still happens if the manager is
  // destroyed first. The call returns before anything is invalidated; didBecomeInvalid reports the
  // end.
  auto session = session_;
  os::dispatch::mainQueue()->async([session, cancelPendingTasks] {
    // True cancels the tasks under way, false lets them finish before the session becomes invalid.
    if (cancelPendingTasks) {
      session->invalidateAndCancel();
    } else {
      session->finishTasksAndInvalidate();
    }
  });
}

// ---- session events ---------------------------------------------------------

void SDPURLSessionManager::didBecomeInvalid(const URLSessionPtr& session,
                                            const os::ErrorPtr& error) {
  // The block runs before the notification, and both run on the thread of the callback, unlike the
  // resume and suspend announcements, which move to the main queue.
  if (sessionDidBecomeInvalid) sessionDidBecomeInvalid(session, error);
  NotificationCenter::defaultCenter().post(SDPURLSessionDidInvalidateNotification,
                                           os::Value(session));
}

SDPURLSessionManager::ChallengeAnswer SDPURLSessionManager::answerChallenge(
    const os::net::URLAuthenticationChallengePtr& challenge, bool sessionLevel) const {
  using Disposition = os::net::URLSessionAuthChallengeDisposition;
  const os::net::URLProtectionSpace& space = challenge->protectionSpace();
  // The policy judges server trust only. Another kind of challenge, such as one for a password,
  // goes back to the system's default handling.
  if (space.authenticationMethod() != os::net::kURLAuthenticationMethodServerTrust)
    return {Disposition::PerformDefaultHandling, nullptr};
  // One copy is taken through the locked getter, so a policy set meanwhile cannot change between
  // the null test and the evaluation. A missing policy rejects the server just as a failed
  // evaluation does.
  SDPSecurityPolicyPtr policy = securityPolicy();
  if (!policy || !policy->evaluateServerTrust(space.serverTrust(), space.host()))
    return {Disposition::RejectProtectionSpace, nullptr};
  auto credential = os::net::URLCredential::credentialForTrust(space.serverTrust());
  // The two levels differ only here: with no credential the session level falls back to default
  // handling, while the task level goes on to UseCredential with null.
  if (!credential && sessionLevel) return {Disposition::PerformDefaultHandling, nullptr};
  return {Disposition::UseCredential, credential};
}

void SDPURLSessionManager::didComplete(const URLSessionPtr& session, const TaskPtr& task,
                                       const os::ErrorPtr& error) {
  // The delegate finishes first, then its entry is removed, and the manager's block comes last.
  // Inside taskDidComplete the progress lookups for this task therefore already return null. A
  // task without a delegate reaches only the block.
  if (auto delegate = delegateForTask(task)) {
    delegate->didCompleteWithError(task, error);
    removeDelegateForTask(task);
  }
  if (taskDidComplete) taskDidComplete(session, task, error);
}

void SDPURLSessionManager::didReceiveData(const URLSessionPtr& session, const DataTaskPtr& task,
                                          const os::Data& data) {
  // The delegate takes the data before the block does, so the block runs after the delegate has
  // handled the same bytes.
  if (auto delegate = delegateForTask(task)) delegate->didReceiveData(task, data);
  if (dataTaskDidReceiveData) dataTaskDidReceiveData(session, task, data);
}

void SDPURLSessionManager::didSendBodyData(const URLSessionPtr& session, const TaskPtr& task,
                                           std::int64_t sent, std::int64_t total,
                                           std::int64_t expected) {
  std::int64_t totalUnitCount = expected;
  // A streamed body has no size known to the session, but finalising a multipart form puts its
  // length into the Content-Length header, which gives the progress a total.
  if (totalUnitCount == os::net::kURLSessionTransferSizeUnknown) {
    if (auto length = task->originalRequest().valueForHTTPHeaderField("Content-Length")) {
      char* end = nullptr;
      long long n = std::strtoll(length->c_str(), &end, 10);
      // The whole text must be a number: "59" gives 59, while "59x" stops at the x and is ignored,
      // as is a negative value. The total then stays unknown.
      if (end && *end == '\0' && n >= 0) totalUnitCount = n;
    }
  }
  if (auto delegate = delegateForTask(task)) delegate->didSendBodyData(total, totalUnitCount);
  // The block gets the total worked out above, not the raw value from the session, so it agrees
  // with what the delegate was told.
  if (taskDidSendBodyData) taskDidSendBodyData(session, task, sent, total, totalUnitCount);
}

void SDPURLSessionManager::didBecomeDownloadTask(const URLSessionPtr& session,
                                                 const DataTaskPtr& dataTask,
                                                 const DownloadTaskPtr& downloadTask) {
  if (auto delegate = delegateForTask(dataTask)) {
    // Removal has to come first. The observers are keyed by the delegate's address, so removing
    // the old entry after setDelegate would also take away the observers just added for the
    // download task. The local pointer keeps the delegate alive between the two steps.
    removeDelegateForTask(dataTask);
    setDelegate(delegate, downloadTask);
  }
  if (dataTaskDidBecomeDownloadTask) dataTaskDidBecomeDownloadTask(session, dataTask, downloadTask);
}

void SDPURLSessionManager::didFinishDownloading(const URLSessionPtr& session,
                                                const DownloadTaskPtr& task,
                                                const os::URLPtr& location) {
  auto delegate = delegateForTask(task);
  // Both routes below report a failed move through this helper, with the error's user info or an
  // empty value when there is no error object.
  auto postMoveError = [&task](const os::ErrorPtr& error) {
    NotificationCenter::defaultCenter().post(SDPURLSessionDownloadTaskDidFailToMoveFileNotification,
                                             os::Value(task),
                                             error ? error->userInfo() : os::Value());
  };
  if (downloadTaskDidFinishDownloading) {
    // A URL from the manager's block wins: the file is moved there and the task's own destination
    // is never asked. If the block returns null, control falls through to the delegate below.
    if (os::URLPtr fileURL = downloadTaskDidFinishDownloading(session, task, location)) {
      // The target is recorded before the move and is kept if the move fails, so the notification
      // is what tells of the failure.
      if (delegate) delegate->downloadFileURL = fileURL;
      os::ErrorPtr error;
      // The move is finished before this callback returns, since the session's temporary file need
      // not outlast it.
      if (!os::foundation::FileManager::defaultManager().moveItemAtPath(
              location->fileSystemPath(), fileURL->fileSystemPath(), &error))
        postMoveError(error);
      return;
    }
  }
  if (delegate) {
    os::ErrorPtr error;
    // The delegate carries out its own destination step here; a false result is posted in the same
    // way as a failed move above.
    if (!delegate->didFinishDownloadingToURL(task, location, &error)) postMoveError(error);
  }
}

void SDPURLSessionManager::didWriteData(const URLSessionPtr& session, const DownloadTaskPtr& task,
                                        std::int64_t written, std::int64_t total,
                                        std::int64_t expected) {
  // The delegate works from the running total; the size of the single write goes only to the
  // block.
  if (auto delegate = delegateForTask(task)) delegate->didWriteData(total, expected);
  if (downloadTaskDidWriteData) downloadTaskDidWriteData(session, task, written, total, expected);
}

// ---- copying and archiving ----------------------------------------------------

std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::copy() const {
  // Only the configuration is carried over. The copy gets its own session, queue and default
  // serializer and policy, and has none of the original's tasks or blocks.
  return manager(configuration_);
}

os::Value SDPURLSessionManager::archiveValue() const {
  // The key must match the one read in fromArchiveValue. Nothing but the configuration is stored,
  // so a restored manager starts with default settings and no tasks.
  return os::Value::dict({{"sessionConfiguration", configuration_.archiveValue()}});
}

std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::fromArchiveValue(
    const os::Value& archive) {
  auto configuration =
      os::net::URLSessionConfiguration::fromArchiveValue(archive["sessionConfiguration"]);
  // An archive that yields no configuration gives null rather than a manager with the default one,
  // so callers must check the result.
  if (!configuration) return nullptr;
  return manager(std::move(*configuration));
}
