/*
 * Gives each thread an object with its own run loop, whether it was launched here or already
 * existed. A thread-local pointer ties a running thread to its object: start() sets it on the new
 * thread, and currentThread() fills it on first use elsewhere. Work from perform() goes through
 * the target's run loop, with completion signalled under the core lock.
 */
#include "os/dispatch/Thread.h"

#include <pthread.h>

#include <thread>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Core.h"

namespace os::dispatch {

namespace detail {
void setCurrentRunLoop(RunLoopPtr loop);
}  // namespace detail

using namespace detail;

struct Thread::State {
  std::atomic<bool> started{false};
  std::atomic<bool> executing{false};
  std::atomic<bool> finished{false};
};

namespace {
thread_local ThreadPtr tlThread;
}  // namespace

Thread::Thread(std::string name, std::function<void()> body, RunLoopPtr runLoop)
    : name_(std::move(name)),
      body_(std::move(body)),
      runLoop_(std::move(runLoop)),
      state_(std::make_shared<State>()) {}

Thread::~Thread() = default;

ThreadPtr Thread::make(std::string name, std::function<void()> body) {
  return std::make_shared<Thread>(std::move(name), std::move(body),
                                  std::make_shared<RunLoop>(false));
}

ThreadPtr Thread::makeRunLoopThread(std::string name, QoS qos) {
  auto loop = std::make_shared<RunLoop>(false);
  {
    // Kept alive: work performed on it counts as pending from the start.
    CoreLock lk(core().m);
    // Set before the thread starts, so its loop already has the flag when run() is called.
    loop->impl().keptAlive = true;
  }
  std::weak_ptr<RunLoop> weakLoop = loop;
  auto thread = std::make_shared<Thread>(
      std::move(name),
      [weakLoop] {
        if (auto loop = weakLoop.lock()) loop->run();
      },
      loop);
  thread->setQualityOfService(qos);
  thread->start();
  return thread;
}

ThreadPtr Thread::currentThread() {
  if (!tlThread) {
    if (isMainThread()) {
      static os::NoDestructor<ThreadPtr> mainThread(
          std::make_shared<Thread>("main", nullptr, RunLoop::mainRunLoop()));
      (*mainThread)->state_->started = true;
      (*mainThread)->state_->executing = true;
      tlThread = *mainThread;
    } else {
      // A thread not launched by start() gets an unnamed object, marked started so that start() on
      // it does nothing.
      tlThread = std::make_shared<Thread>("", nullptr, RunLoop::currentRunLoop());
      tlThread->state_->started = true;
      tlThread->state_->executing = true;
    }
  }
  return tlThread;
}

bool Thread::isMainThread() { return os::dispatch::isMainThread(); }

void Thread::start() {
  // The exchange lets one caller through; a finished thread cannot be started again.
  if (state_->started.exchange(true)) return;
  ThreadPtr self = shared_from_this();
  std::thread([self] {
    // Linux limits a thread name to 15 bytes plus the terminator and rejects longer ones:
    // "os.network.worker" becomes "os.network.work".
    std::string shortName = self->name_.substr(0, 15);
    if (!shortName.empty()) pthread_setname_np(pthread_self(), shortName.c_str());
    tlThread = self;
    setCurrentRunLoop(self->runLoop_);
    self->state_->executing = true;
    if (self->body_) self->body_();
    // Cleared before finished is set, so a reader may briefly see both false.
    self->state_->executing = false;
    self->state_->finished = true;
    tlThread = nullptr;
    setCurrentRunLoop(nullptr);
  }).detach();
}

void Thread::perform(std::function<void()> work, bool waitUntilDone) {
  if (!work) return;
  if (!waitUntilDone) {
    runLoop_->performBlock(std::move(work));
    return;
  }
  // Queueing here and then waiting would block the very thread that has to run the work.
  if (RunLoop::currentRunLoop() == runLoop_) {
    work();
    return;
  }
  auto done = std::make_shared<bool>(false);
  runLoop_->performBlock([done, work = std::move(work)] {
    work();
    // Taken only after the work has run, so the work itself may use the queues.
    CoreLock lk(core().m);
    *done = true;
    signalLocked();
  });
  CoreLock lk(core().m);
  blockUntil(
      lk, [done] { return *done; }, kForever);
}

bool Thread::isExecuting() const { return state_->executing; }

bool Thread::isFinished() const { return state_->finished; }

}  // namespace os::dispatch
