// NSTimer(MVAddition): pausing and resuming run-loop timers, and a block
// timer that holds only its block (its target is the timer class itself), so
// a block that refers to its owner weakly lets the owner go away while the
// timer runs. Main thread (the timer's run-loop thread).
#pragma once

#include <functional>

#include "os/dispatch/Timer.h"

struct NSTimer_MVAddition {
  using Block = std::function<void(const os::dispatch::TimerPtr& timer)>;

  // When the timer is valid, its fire date becomes the distant future.
  static void pause(const os::dispatch::TimerPtr& timer);
  // When valid, its fire date becomes now.
  static void resume(const os::dispatch::TimerPtr& timer);
  // When valid, its fire date becomes now plus the interval.
  static void resumeWithTimeInterval(const os::dispatch::TimerPtr& timer, double interval);
  // A timer scheduled on the current run loop in the default mode whose
  // user info carries the block; each fire runs timeFired.
  static os::dispatch::TimerPtr wy_scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                                  Block block);
  // Calls the timer's user-info block with the timer, when there is one.
  static void timeFired(const os::dispatch::TimerPtr& timer);
};
