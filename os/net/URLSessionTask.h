// os::net::URLSessionTask: one load of a session (NSURLSessionTask). Tasks
// are made suspended by the session's task operations; resume() starts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"

namespace os::net {

class URLSession;
class Loader;
class TaskLoaderClient;

enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

// Unknown byte counts (NSURLSessionTransferSizeUnknown).
inline constexpr std::int64_t kURLSessionTransferSizeUnknown = -1;

using DataTaskCompletion =
    std::function<void(std::optional<os::Data> data, URLResponsePtr response, os::ErrorPtr error)>;
using DownloadTaskCompletion =
    std::function<void(os::URLPtr location, URLResponsePtr response, os::ErrorPtr error)>;

class URLSessionTask;

// Told of every resume() and suspend() call on any task of the process, after
// the task's own work, with the state the task was in before the call (so a
// listener can tell a real change from a repeated call). Runs on the caller's
// thread.
enum class URLSessionTaskControl { Resume, Suspend };
using URLSessionTaskControlHook =
    std::function<void(const std::shared_ptr<URLSessionTask>& task, URLSessionTaskControl call,
                       URLSessionTaskState stateBefore)>;

class URLSessionTask : public os::Object {
 public:
  // The process-wide hook; an empty one removes it. Any thread.
  static void setControlHook(URLSessionTaskControlHook hook);

  enum class Kind { Data, Upload, Download };

  unsigned long taskIdentifier() const { return identifier_; }
  Kind kind() const { return kind_; }
  const URLRequest& originalRequest() const { return original_; }
  URLRequest currentRequest() const;
  URLResponsePtr response() const;
  URLSessionTaskState state() const;
  // The error the task completed with (nullptr while running or on success).
  os::ErrorPtr error() const;

  std::int64_t countOfBytesReceived() const { return bytesReceived_; }
  std::int64_t countOfBytesSent() const { return bytesSent_; }
  std::int64_t countOfBytesExpectedToSend() const { return bytesExpectedToSend_; }
  std::int64_t countOfBytesExpectedToReceive() const { return bytesExpectedToReceive_; }

  std::string taskDescription() const;
  void setTaskDescription(std::string text);
  float priority() const { return priority_; }
  void setPriority(float p) { priority_ = p; }

  // Starts or continues the load; nothing once cancelled or completed.
  void resume();
  // Pauses a running load (its time-out pauses too).
  void suspend();
  // Completes the task with −999 (cancelled), soon, on the delegate queue.
  void cancel();

  std::string className() const override;

  ~URLSessionTask() override;
  URLSessionTask(Kind kind, unsigned long identifier, URLRequest request);

 private:
  friend class URLSession;
  friend class TaskLoaderClient;

  void resumeLoad();

  Kind kind_;
  unsigned long identifier_;
  URLRequest original_;
  mutable std::mutex mutex_;
  URLRequest current_;
  URLResponsePtr response_;
  URLSessionTaskState state_ = URLSessionTaskState::Suspended;
  os::ErrorPtr error_;
  std::string description_;
  std::atomic<float> priority_{0.5f};
  std::atomic<std::int64_t> bytesReceived_{0}, bytesSent_{0};
  std::atomic<std::int64_t> bytesExpectedToSend_{kURLSessionTransferSizeUnknown};
  std::atomic<std::int64_t> bytesExpectedToReceive_{kURLSessionTransferSizeUnknown};
  bool started_ = false;
  std::int64_t failOnResume_ = 0;  // an error code to complete with at once

  std::shared_ptr<URLSession> session_;  // held until completion
  std::shared_ptr<Loader> loader_;
  DataTaskCompletion dataCompletion_;
  DownloadTaskCompletion downloadCompletion_;
};

using URLSessionTaskPtr = std::shared_ptr<URLSessionTask>;

}  // namespace os::net
