/*
 * Posts work to run loops and runs it, with the queue and the stop flag guarded by the one lock in
 * core(). performBlock() and stop() take that lock, so they can be called while another thread
 * runs the loop. A thread's loop takes one block at a time and releases the lock to run it. A stop
 * is a flag cleared by the run that acts on it, so it also holds for a run that starts later.
 */
#include "os/dispatch/RunLoop.h"

#include "os/base/NoDestructor.h"
#include "os/dispatch/Core.h"
#include "os/dispatch/Testing.h"
#include "os/dispatch/Timer.h"

namespace os::dispatch {

using namespace detail;

namespace {
thread_local RunLoopPtr tlRunLoop;
}  // namespace

RunLoop::RunLoop(bool isMain) : isMain_(isMain), impl_(std::make_unique<Impl>()) {}

RunLoop::~RunLoop() = default;

RunLoopPtr RunLoop::mainRunLoop() {
  // The empty deleter leaves ownership with core(): dropping the last pointer must not delete the
  // loop.
  static os::NoDestructor<RunLoopPtr> loop(core().mainLoop, [](RunLoop*) {});
  return *loop;
}

RunLoopPtr RunLoop::currentRunLoop() {
  if (isMainThread()) return mainRunLoop();
  if (!tlRunLoop) tlRunLoop = std::make_shared<RunLoop>(false);
  return tlRunLoop;
}

namespace detail {
// Used by Thread to install its loop as the thread's current one.
void setCurrentRunLoop(RunLoopPtr loop) { tlRunLoop = std::move(loop); }
}  // namespace detail

void RunLoop::performBlock(std::function<void()> block) {
  if (!block) return;
  auto& c = core();
  CoreLock lk(c.m);
  postLoopLocked(*this, Work{std::move(block), false});
}

void RunLoop::stop() {
  auto& c = core();
  CoreLock lk(c.m);
  impl_->stopRequested = true;
  wakeLoopLocked(*impl_);
  signalLocked();
}

namespace {

// Runs the loop on its own thread until stopped or the media deadline.
bool runThreadLoop(RunLoop& loop, double deadline) {
  auto& c = core();
  auto& impl = loop.impl();
  CoreLock lk(c.m);
  // Only the outermost run counts blocks queued earlier into c.busy; the counted flag keeps a
  // block from being added twice.
  if (impl.running++ == 0 && !impl.keptAlive) {
    for (auto& work : impl.items) {
      if (!work.counted) {
        work.counted = true;
        ++c.busy;
      }
    }
  }
  bool stopped = false;
  for (;;) {
    bool ready = blockUntil(
        lk, [&] { return impl.stopRequested || !impl.items.empty(); }, deadline, true, &impl);
    if (!ready) break;
    // Tested before the queue, so blocks still queued at a stop stay there for the next run.
    if (impl.stopRequested) {
      impl.stopRequested = false;
      stopped = true;
      break;
    }
    {
      Work work = std::move(impl.items.front());
      impl.items.pop_front();
      // The block may itself call performBlock() or stop(), which take this lock.
      lk.unlock();
      runWork(work);
    }
    lk.lock();
  }
  // Blocks left behind no longer count as busy: with two counted ones still queued, c.busy drops
  // by two.
  if (--impl.running == 0 && !impl.keptAlive) {
    for (auto& work : impl.items) {
      if (work.counted) {
        work.counted = false;
        --c.busy;
      }
    }
    notifyMainLocked();
  }
  return !stopped;
}

}  // namespace

void RunLoop::run() {
  if (!isMain_) {
    runThreadLoop(*this, kForever);
    return;
  }
  auto& c = core();
  CoreLock lk(c.m);
  ++impl_->running;
  for (;;) {
    if (impl_->stopRequested) {
      impl_->stopRequested = false;
      break;
    }
    if (runOneMainLocked(lk)) {
      giveHookTurnLocked(lk);
      continue;
    }
    waitMainLocked(lk, -1);
  }
  --impl_->running;
}

bool RunLoop::runUntilDate(Date limit) {
  // A wall-clock date becomes a span added to media time; a date 5 seconds past gives -5, clamped
  // to 0.
  double seconds = limit.timeIntervalSince1970 - now();
  if (!isMain_) return runThreadLoop(*this, mediaNow() + std::max(0.0, seconds));
  if (isManualClock()) {
    os::testing::advance(std::max(0.0, seconds));
    return true;
  }
  auto& c = core();
  CoreLock lk(c.m);
  bool stopped = blockUntil(
      lk, [&] { return impl_->stopRequested; }, mediaNow() + std::max(0.0, seconds), false);
  if (stopped) impl_->stopRequested = false;
  return !stopped;
}

void runMain() { RunLoop::mainRunLoop()->run(); }

void stopMain() { RunLoop::mainRunLoop()->stop(); }

bool mainStopPending() {
  auto& c = core();
  CoreLock lk(c.m);
  return c.mainLoop->impl().stopRequested;
}

}  // namespace os::dispatch
