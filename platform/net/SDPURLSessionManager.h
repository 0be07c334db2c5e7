// SDPURLSessionManager: the base of the platform's HTTP client. It owns one
// os/net session, is that session's delegate for every event (through a
// small forwarder that holds it weakly), keeps a task delegate per task it
// made in a table under its lock, turns received bytes into a response
// object with its response serializer and calls the caller's completion
// handler on the completion queue.
//
// Threads: session events arrive on the delegate queue (an operation queue
// running one at a time); response serializers run on the process-wide
// concurrent processing queue; completion handlers on the completion queue
// (the main queue unless set) inside the completion group; the task
// notifications are posted on the main queue. The task table is touched only
// under lock_ (not recursive: a lookup releases it before unregistering takes
// it again). tasks() and its siblings block the caller until the session
// answers on the delegate queue: never call them from the delegate queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/dispatch/Group.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Queue.h"
#include "os/net/URLSession.h"
#include "os/net/URLSessionConfiguration.h"
#include "platform/net/SDPHTTPResponseSerializer.h"
#include "platform/net/SDPNetworkReachabilityManager.h"
#include "platform/net/SDPSecurityPolicy.h"
#include "platform/net/SDPURLSessionManagerTaskDelegate.h"

// Notifications (object: the task, or the session for the invalidation).
inline constexpr const char* SDPNetworkingTaskDidResumeNotification =
    "com.sdpnet.networking.task.resume";
inline constexpr const char* SDPNetworkingTaskDidSuspendNotification =
    "com.sdpnet.networking.task.suspend";
inline constexpr const char* SDPNetworkingTaskDidCompleteNotification =
    "com.sdpnet.networking.task.complete";
inline constexpr const char* SDPURLSessionDidInvalidateNotification =
    "com.sdpnet.networking.session.invalidate";
inline constexpr const char* SDPURLSessionDownloadTaskDidFailToMoveFileNotification =
    "com.sdpnet.networking.session.download.file-manager-error";
// Every task of the process, from os/net's resume and suspend hook.
inline constexpr const char* SDPNSURLSessionTaskDidResumeNotification =
    "com.sdpnet.networking.nsurlsessiontask.resume";
inline constexpr const char* SDPNSURLSessionTaskDidSuspendNotification =
    "com.sdpnet.networking.nsurlsessiontask.suspend";
// User-info keys of the completion notification.
inline constexpr const char* SDPNetworkingTaskDidCompleteResponseSerializerKey =
    "com.sdpnet.networking.task.complete.responseserializer";
inline constexpr const char* SDPNetworkingTaskDidCompleteResponseDataKey =
    "com.sdpnet.networking.complete.finish.responsedata";
inline constexpr const char* SDPNetworkingTaskDidCompleteAssetPathKey =
    "com.sdpnet.networking.task.complete.assetpath";
inline constexpr const char* SDPNetworkingTaskDidCompleteSerializedResponseKey =
    "com.sdpnet.networking.task.complete.serializedresponse";
inline constexpr const char* SDPNetworkingTaskDidCompleteErrorKey =
    "com.sdpnet.networking.task.complete.error";

inline constexpr const char* SDPURLSessionManagerLockName =
    "com.sdpnet.networking.session.manager.lock";

// The process-wide queue response serializers run on, and the completion
// group used when none is set.
const os::dispatch::QueuePtr& SDPURLSessionManagerProcessingQueue();
const os::dispatch::Group& SDPURLSessionManagerCompletionGroup();

class SDPURLSessionManager : public os::Object {
 public:
  using URLSessionPtr = os::net::URLSessionPtr;
  using TaskPtr = os::net::URLSessionTaskPtr;
  using DataTaskPtr = std::shared_ptr<os::net::URLSessionDataTask>;
  using UploadTaskPtr = std::shared_ptr<os::net::URLSessionUploadTask>;
  using DownloadTaskPtr = std::shared_ptr<os::net::URLSessionDownloadTask>;
  using ProgressBlock = SDPURLSessionManagerTaskDelegate::ProgressBlock;
  using CompletionHandler = SDPURLSessionManagerTaskDelegate::CompletionHandler;
  using DestinationBlock = SDPURLSessionManagerTaskDelegate::DestinationBlock;
  using ChallengeAnswer =
      std::pair<os::net::URLSessionAuthChallengeDisposition, os::net::URLCredentialPtr>;

  // A manager over a session with the configuration (the default
  // configuration when none is given).
  static std::shared_ptr<SDPURLSessionManager> manager(
      std::optional<os::net::URLSessionConfiguration> configuration = std::nullopt);
  ~SDPURLSessionManager() override;

  const URLSessionPtr& session() const { return session_; }
  const os::dispatch::OperationQueuePtr& operationQueue() const { return operationQueue_; }
  const os::net::URLSessionConfiguration& sessionConfiguration() const { return configuration_; }

  SDPHTTPResponseSerializerPtr responseSerializer() const;
  void setResponseSerializer(SDPHTTPResponseSerializerPtr serializer);
  SDPSecurityPolicyPtr securityPolicy() const;
  void setSecurityPolicy(SDPSecurityPolicyPtr policy);
  SDPNetworkReachabilityManagerPtr reachabilityManager() const { return reachabilityManager_; }
  void setReachabilityManager(SDPNetworkReachabilityManagerPtr manager) {
    reachabilityManager_ = std::move(manager);
  }
  // nullptr: the main queue / the process-wide group.
  void setCompletionQueue(os::dispatch::QueuePtr queue);
  os::dispatch::QueuePtr completionQueue() const;
  void setCompletionGroup(std::optional<os::dispatch::Group> group);
  bool attemptsToRecreateUploadTasksForBackgroundSessions = false;

  // "%p" of the manager: every task it makes carries it as its description.
  std::string taskDescriptionForSessionTasks() const;

  // --- tasks (made suspended: the caller resumes them) ---
  DataTaskPtr dataTaskWithRequest(const os::net::URLRequest& request,
                                  CompletionHandler completionHandler);
  DataTaskPtr dataTaskWithRequest(const os::net::URLRequest& request, ProgressBlock uploadProgress,
                                  ProgressBlock downloadProgress,
                                  CompletionHandler completionHandler);
  UploadTaskPtr uploadTaskWithRequest_fromFile(const os::net::URLRequest& request,
                                               const os::URLPtr& fileURL, ProgressBlock progress,
                                               CompletionHandler completionHandler);
  UploadTaskPtr uploadTaskWithRequest_fromData(const os::net::URLRequest& request,
                                               const os::Data& bodyData, ProgressBlock progress,
                                               CompletionHandler completionHandler);
  UploadTaskPtr uploadTaskWithStreamedRequest(const os::net::URLRequest& request,
                                              ProgressBlock progress,
                                              CompletionHandler completionHandler);
  DownloadTaskPtr downloadTaskWithRequest(const os::net::URLRequest& request,
                                          ProgressBlock progress, DestinationBlock destination,
                                          CompletionHandler completionHandler);

  os::foundation::ProgressPtr uploadProgressForTask(const TaskPtr& task) const;
  os::foundation::ProgressPtr downloadProgressForTask(const TaskPtr& task) const;

  std::vector<TaskPtr> tasks() const;
  std::vector<TaskPtr> dataTasks() const;
  std::vector<TaskPtr> uploadTasks() const;
  std::vector<TaskPtr> downloadTasks() const;
  // On the main queue: the session is invalidated, its tasks cancelled or
  // let finish.
  void invalidateSessionCancelingTasks(bool cancelPendingTasks);

  // --- blocks replacing the default of an event (any thread may set them) ---
  std::function<void(const URLSessionPtr&, const os::ErrorPtr&)> sessionDidBecomeInvalid;
  std::function<ChallengeAnswer(const URLSessionPtr&,
                                const os::net::URLAuthenticationChallengePtr&)>
      sessionDidReceiveAuthenticationChallenge;
  std::function<void(const URLSessionPtr&)> didFinishEventsForBackgroundURLSession;
  std::function<std::optional<os::net::URLRequest>(const URLSessionPtr&, const TaskPtr&,
                                                   const os::net::HTTPURLResponsePtr&,
                                                   const os::net::URLRequest&)>
      taskWillPerformHTTPRedirection;
  std::function<ChallengeAnswer(const URLSessionPtr&, const TaskPtr&,
                                const os::net::URLAuthenticationChallengePtr&)>
      taskDidReceiveAuthenticationChallenge;
  std::function<std::shared_ptr<os::foundation::InputStream>(const URLSessionPtr&, const TaskPtr&)>
      taskNeedNewBodyStream;
  std::function<void(const URLSessionPtr&, const TaskPtr&, std::int64_t, std::int64_t,
                     std::int64_t)>
      taskDidSendBodyData;
  std::function<void(const URLSessionPtr&, const TaskPtr&, const os::ErrorPtr&)> taskDidComplete;
  std::function<os::net::URLSessionResponseDisposition(const URLSessionPtr&, const DataTaskPtr&,
                                                       const os::net::URLResponsePtr&)>
      dataTaskDidReceiveResponse;
  std::function<void(const URLSessionPtr&, const DataTaskPtr&, const DownloadTaskPtr&)>
      dataTaskDidBecomeDownloadTask;
  std::function<void(const URLSessionPtr&, const DataTaskPtr&, const os::Data&)>
      dataTaskDidReceiveData;
  std::function<os::net::CachedURLResponsePtr(const URLSessionPtr&, const DataTaskPtr&,
                                              const os::net::CachedURLResponsePtr&)>
      dataTaskWillCacheResponse;
  std::function<os::URLPtr(const URLSessionPtr&, const DownloadTaskPtr&, const os::URLPtr&)>
      downloadTaskDidFinishDownloading;
  std::function<void(const URLSessionPtr&, const DownloadTaskPtr&, std::int64_t, std::int64_t,
                     std::int64_t)>
      downloadTaskDidWriteData;
  std::function<void(const URLSessionPtr&, const DownloadTaskPtr&, std::int64_t, std::int64_t)>
      downloadTaskDidResume;

  // --- copying and archiving ---
  std::shared_ptr<SDPURLSessionManager> copy() const;
  // {"sessionConfiguration": the configuration's archive}.
  virtual os::Value archiveValue() const;
  static std::shared_ptr<SDPURLSessionManager> fromArchiveValue(const os::Value& archive);

  std::string className() const override { return "SDPURLSessionManager"; }
  std::string description() const override;

  explicit SDPURLSessionManager(std::optional<os::net::URLSessionConfiguration> configuration);

 protected:
  // Makes the session (needs the manager to be shared). Factories call it
  // right after construction.
  void setUp();

 private:
  class SessionDelegate;
  friend class SessionDelegate;
  friend class SDPURLSessionManagerTaskDelegate;

  SDPURLSessionManagerTaskDelegatePtr delegateForTask(const TaskPtr& task) const;
  void setDelegate(const SDPURLSessionManagerTaskDelegatePtr& delegate, const TaskPtr& task);
  void addDelegate(const TaskPtr& task, CompletionHandler completionHandler);
  void removeDelegateForTask(const TaskPtr& task);
  std::vector<TaskPtr> tasksOfKind(int kind) const;
  void taskDidResume(const TaskPtr& task);
  void taskDidSuspend(const TaskPtr& task);

  // Session events (on the delegate queue).
  void didBecomeInvalid(const URLSessionPtr& session, const os::ErrorPtr& error);
  ChallengeAnswer answerChallenge(const os::net::URLAuthenticationChallengePtr& challenge,
                                  bool sessionLevel) const;
  void didComplete(const URLSessionPtr& session, const TaskPtr& task, const os::ErrorPtr& error);
  void didReceiveData(const URLSessionPtr& session, const DataTaskPtr& task, const os::Data& data);
  void didSendBodyData(const URLSessionPtr& session, const TaskPtr& task, std::int64_t sent,
                       std::int64_t total, std::int64_t expected);
  void didBecomeDownloadTask(const URLSessionPtr& session, const DataTaskPtr& dataTask,
                             const DownloadTaskPtr& downloadTask);
  void didFinishDownloading(const URLSessionPtr& session, const DownloadTaskPtr& task,
                            const os::URLPtr& location);
  void didWriteData(const URLSessionPtr& session, const DownloadTaskPtr& task, std::int64_t written,
                    std::int64_t total, std::int64_t expected);

  os::net::URLSessionConfiguration configuration_;
  os::dispatch::OperationQueuePtr operationQueue_;
  URLSessionPtr session_;
  std::shared_ptr<SessionDelegate> sessionDelegate_;
  SDPNetworkReachabilityManagerPtr reachabilityManager_;

  mutable std::mutex settingsMutex_;
  SDPHTTPResponseSerializerPtr responseSerializer_;
  SDPSecurityPolicyPtr securityPolicy_;
  os::dispatch::QueuePtr completionQueue_;
  std::optional<os::dispatch::Group> completionGroup_;

  // The task table, under lock_ (SDPURLSessionManagerLockName).
  mutable std::mutex lock_;
  std::map<unsigned long, SDPURLSessionManagerTaskDelegatePtr>
      mutableTaskDelegatesKeyedByTaskIdentifier_;

  friend class SDPHTTPSessionManager;
};

using SDPURLSessionManagerPtr = std::shared_ptr<SDPURLSessionManager>;
