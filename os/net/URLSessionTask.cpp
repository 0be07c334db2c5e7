#include "os/net/URLSessionTask.h"

#include "os/net/Loader.h"
#include "os/net/URLSession.h"

namespace os::net {

URLSessionTask::URLSessionTask(Kind kind, unsigned long identifier, URLRequest request)
    : kind_(kind), identifier_(identifier), original_(request), current_(std::move(request)) {}

URLSessionTask::~URLSessionTask() = default;

URLRequest URLSessionTask::currentRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

URLResponsePtr URLSessionTask::response() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return response_;
}

URLSessionTaskState URLSessionTask::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

os::ErrorPtr URLSessionTask::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::string URLSessionTask::taskDescription() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return description_;
}

void URLSessionTask::setTaskDescription(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  description_ = std::move(text);
}

void URLSessionTask::resume() {
  bool first = false;
  std::shared_ptr<Loader> loader;
  std::int64_t failCode = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != URLSessionTaskState::Suspended) return;
    state_ = URLSessionTaskState::Running;
    first = !started_;
    started_ = true;
    loader = loader_;
    failCode = failOnResume_;
  }
  if (!loader) return;
  if (!first) {
    loader->resume();
  } else if (failCode != 0) {
    loader->cancel(failCode);
  } else {
    loader->start();
  }
}

void URLSessionTask::suspend() {
  std::shared_ptr<Loader> loader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != URLSessionTaskState::Running) return;
    state_ = URLSessionTaskState::Suspended;
    loader = loader_;
  }
  if (loader) loader->suspend();
}

void URLSessionTask::cancel() {
  std::shared_ptr<Loader> loader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == URLSessionTaskState::Completed || state_ == URLSessionTaskState::Canceling)
      return;
    state_ = URLSessionTaskState::Canceling;
    loader = loader_;
  }
  if (loader) loader->cancel(-999);
}

std::string URLSessionTask::className() const {
  switch (kind_) {
    case Kind::Upload:
      return "__NSCFLocalUploadTask";
    case Kind::Download:
      return "__NSCFLocalDownloadTask";
    default:
      return "__NSCFLocalDataTask";
  }
}

}  // namespace os::net
