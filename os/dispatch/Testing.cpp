#include "os/dispatch/Testing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "os/base/Date.h"
#include "os/dispatch/Core.h"
#include "os/dispatch/MainLoopHook.h"
#include "os/dispatch/OperationQueue.h"

namespace os::testing {

using namespace os::dispatch::detail;

namespace {
// Media time shown when the manual clock is first used (before anything was scheduled).
constexpr double kFirstManualMediaTime = 1000;
double nowForBase() { return wallNow(); }
}  // namespace

void useManualClock(double wallTimeSince1970) {
  auto& c = core();
  {
    CoreLock lk(c.m);
    // Media time goes on from where it is (never back), up to a whole second.
    double media = std::ceil(mediaNow());
    if (!c.everManual && c.timers.empty()) media = kFirstManualMediaTime;
    c.everManual = true;
    c.manual.store(true);
    setClockLocked(media);
    c.manualMediaBase.store(c.manualMedia.load());
    c.manualWallBase.store(wallTimeSince1970);
    c.timerCv.notify_all();
    signalTimeLocked();
  }
  os::setNowProvider(&nowForBase);
}

void useRealClock() {
  auto& c = core();
  {
    CoreLock lk(c.m);
    if (c.manual.load()) {
      c.realMediaOffset.store(c.manualMedia.load() - steadySeconds());
      c.manual.store(false);
    }
    c.timerCv.notify_all();
    signalTimeLocked();
  }
  os::setNowProvider(&nowForBase);
}

void advance(double seconds) {
  auto& c = core();
  CoreLock lk(c.m);
  if (!c.manual.load()) {
    blockUntil(
        lk, [] { return false; }, mediaNow() + std::max(0.0, seconds), false);
    return;
  }
  double target = mediaNow() + std::max(0.0, seconds);
  for (;;) {
    drainLocked(lk);
    if (!c.timers.empty() && c.timers.begin()->first.first <= target + kTimeEpsilon) {
      setClockLocked(std::max(mediaNow(), c.timers.begin()->first.first));
      deliverDueLocked();
      continue;
    }
    break;
  }
  setClockLocked(target);
  deliverDueLocked();
  drainLocked(lk);
}

void runUntilIdle() {
  auto& c = core();
  CoreLock lk(c.m);
  drainLocked(lk);
}

bool runMainUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  return os::dispatch::pumpMainUntil(predicate, timeoutSeconds);
}

void discardPendingWork() {
  auto& c = core();
  std::vector<std::function<void()>> trash;
  std::deque<Work> mainItems;
  {
    CoreLock lk(c.m);
    for (auto& entry : c.timers) trash.push_back(std::move(entry.second));
    c.timers.clear();
    mainItems.swap(c.mainLoop->impl().items);
    for (auto& work : mainItems) {
      if (work.counted) --c.busy;
      work.counted = false;
    }
    notifyMainLocked();
  }
  // The main operation queue's started operations had their blocks among the
  // discarded main-queue work; without this it would wait for them forever.
  os::dispatch::OperationQueue::resetMainQueueForTesting();
}

}  // namespace os::testing
