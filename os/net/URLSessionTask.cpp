/*
 * Carries out the calls on a task. Each control call changes the state under the task's mutex,
 * copies the loader pointer and talks to the loader after the lock is released. The first
 * effective resume starts the loader, later ones continue it. Resume and suspend then report to
 * one process-wide hook. Completion is not set here but by the classes the header names as
 * friends.
 */
#include "os/net/URLSessionTask.h"

#include "os/base/NoDestructor.h"
#include "os/net/Loader.h"
#include "os/net/URLSession.h"

namespace os::net {

namespace {

std::mutex gHookMutex;
URLSessionTaskControlHook& controlHook() {
  static os::NoDestructor<URLSessionTaskControlHook> hook;  // tasks may end at exit
  return *hook;
}

void tellHook(URLSessionTask& task, URLSessionTaskControl call, URLSessionTaskState before) {
  URLSessionTaskControlHook hook;
  {
    // The hook is copied under the lock and called after it, so a hook may call setControlHook()
    // itself without a deadlock.
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = controlHook();
  }
  if (!hook) return;
  auto self = std::static_pointer_cast<URLSessionTask>(task.shared_from_this());
  hook(self, call, before);
}

}  // namespace

void URLSessionTask::setControlHook(URLSessionTaskControlHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  controlHook() = std::move(hook);
}

// Members are initialised in the order of their declaration, original_ before current_, so the
// copy is taken before the request is moved from.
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
  URLSessionTaskState before = state();
  resumeLoad();
  tellHook(*this, URLSessionTaskControl::Resume, before);
}

void URLSessionTask::resumeLoad() {
  bool first = false;
  std::shared_ptr<Loader> loader;
  std::int64_t failCode = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated resume, or one after cancel() or completion, stops here; resume() still tells the
    // hook.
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
    // A failure set before the first resume is delivered through cancel(), without start() being
    // called.
    loader->cancel(failCode);
  } else {
    loader->start();
  }
}

void URLSessionTask::suspend() {
  std::shared_ptr<Loader> loader;
  URLSessionTaskState before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = state_;
    if (state_ == URLSessionTaskState::Running) {
      state_ = URLSessionTaskState::Suspended;
      loader = loader_;
    }
  }
  if (loader) loader->suspend();
  tellHook(*this, URLSessionTaskControl::Suspend, before);
}

void URLSessionTask::cancel() {
  std::shared_ptr<Loader> loader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second cancel() finds Canceling and returns, so the loader hears it from here once at
    // most.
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
