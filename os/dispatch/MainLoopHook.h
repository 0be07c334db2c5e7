// os::dispatch::MainLoopHook: a second event loop that shares the main
// thread with the main run loop (the web engine's GLib main context).
//
// One thread, two loops. Once a hook is installed, every place where the
// main thread would sleep waiting for main-queue work sleeps in the hook
// instead, so both loops are served without busy waiting:
//   - the main run loop (runMain, RunLoop::run on the main thread,
//     runUntilDate under the real clock), waits on the main thread that keep
//     running main-queue work (semaphores, groups, synchronous requests) and
//     pumpMainUntil / os::testing::runMainUntil block in
//     waitAndDispatch(timeout) with the main queue's next need as time-out;
//   - posting work to the main queue from another thread, or anything else
//     that wakes the main thread, calls wake() while the main thread sleeps
//     in the hook (the hook's wake-up is level-triggered: a wake before the
//     sleep is kept); a post of the main thread's own, made inside the
//     hook's dispatch, wakes nothing, since every wait looks at the main
//     queue again when the hook returns;
//   - while the main queue stays busy, the hook still gets a non-blocking
//     dispatchReady() at least every kHookTurnInterval seconds of real time,
//     so neither loop starves the other.
// os::testing::advance and runUntilIdle never call the hook: they drive the
// manual clock and the main queue only, and never wait for the other loop.
// The hook's own timers run on real time; the manual clock never moves them.
#pragma once

#include <functional>

namespace os::dispatch {

class MainLoopHook {
 public:
  virtual ~MainLoopHook() = default;
  // Main thread. Runs one bounded batch of the loop's ready work without
  // blocking; true when anything ran.
  virtual bool dispatchReady() = 0;
  // Main thread. Sleeps until the loop has work ready, wake() is called or
  // `timeoutSeconds` of real time pass (negative: no limit), then runs one
  // bounded batch of what is ready.
  virtual void waitAndDispatch(double timeoutSeconds) = 0;
  // Any thread, never blocks: makes a waitAndDispatch in progress (or the
  // next one) return soon.
  virtual void wake() = 0;
};

// Longest time the main queue may keep the main thread busy before the hook
// gets a turn.
inline constexpr double kHookTurnInterval = 0.005;

// Installs the hook (main thread; nullptr removes it). The hook must outlive
// its installation.
void setMainLoopHook(MainLoopHook* hook);
MainLoopHook* mainLoopHook();

// Main thread. Runs main-queue work (and, under the manual clock, delivers
// what is due without moving the clock) and the hook's loop until the
// predicate holds (true) or `timeoutSeconds` of real time have passed
// (false), also while the main queue always has work (work that posts
// itself again forever). The predicate is checked after every item and at
// least every 10 ms.
bool pumpMainUntil(const std::function<bool()>& predicate, double timeoutSeconds);

}  // namespace os::dispatch
