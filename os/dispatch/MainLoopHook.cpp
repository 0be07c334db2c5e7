#include "os/dispatch/MainLoopHook.h"

#include <algorithm>
#include <chrono>

#include "os/dispatch/Core.h"
#include "os/dispatch/SequenceChecker.h"

namespace os::dispatch {

using namespace detail;

namespace {
// The longest sleep between two looks at the predicate (it may be changed by
// a thread that doesn't wake the main thread).
constexpr double kPredicateSlice = 0.010;
}  // namespace

void setMainLoopHook(MainLoopHook* hook) {
  OS_DCHECK_ON_MAIN();
  auto& c = core();
  CoreLock lk(c.m);
  c.hook.store(hook);
  c.lastHookTurn = steadySeconds();
}

MainLoopHook* mainLoopHook() { return core().hook.load(); }

bool pumpMainUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  auto& c = core();
  double deadline = steadySeconds() + std::max(0.0, timeoutSeconds);
  for (;;) {
    if (predicate && predicate()) return true;
    CoreLock lk(c.m);
    // The bound holds also while the main queue always has work.
    if (runOneMainLocked(lk)) {
      giveHookTurnLocked(lk);
      if (steadySeconds() >= deadline) break;
      continue;
    }
    if (c.manual.load() && deliverDueLocked()) {
      if (steadySeconds() >= deadline) break;
      continue;
    }
    double left = deadline - steadySeconds();
    if (left <= 0) break;
    waitMainLocked(lk, std::min(left, kPredicateSlice));
  }
  return predicate && predicate();
}

}  // namespace os::dispatch
