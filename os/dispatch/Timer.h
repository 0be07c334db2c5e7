// Run-loop timers: one-shot or repeating, with user info, scheduled on a run
// loop in a mode, firing on that loop's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Date.h"
#include "os/base/Value.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch {

class Timer;
using TimerPtr = std::shared_ptr<Timer>;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Handler = std::function<void(const TimerPtr&)>;

  // A timer not yet scheduled (see RunLoop::addTimer); first fire after
  // `interval` seconds.
  static TimerPtr timerWithTimeInterval(double interval, bool repeats, Handler handler,
                                        Value userInfo = Value());
  // The same, scheduled on the current thread's run loop in the default mode.
  static TimerPtr scheduledTimerWithTimeInterval(double interval, bool repeats, Handler handler,
                                                 Value userInfo = Value());
  // A timer whose first fire is at `fireDate`.
  static TimerPtr timerWithFireDate(Date fireDate, double interval, bool repeats, Handler handler,
                                    Value userInfo = Value());

  // Calls the handler now; a one-shot timer is invalidated afterwards, a
  // repeating one keeps its schedule.
  void fire();
  // Stops the timer for good (from any thread); the handler is released.
  void invalidate();
  bool isValid() const;

  Date fireDate() const;
  // Moves the next fire (a date in the past fires at the next pump).
  void setFireDate(Date date);
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  double tolerance() const;
  void setTolerance(double seconds);
  const Value& userInfo() const { return userInfo_; }

  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  struct Impl;
  Timer(double firstDelay, double interval, bool repeats, Handler handler, Value userInfo);
  Impl& impl() { return *impl_; }

 private:
  double interval_;
  bool repeats_;
  Value userInfo_;
  std::unique_ptr<Impl> impl_;
};

// Delayed performs on the current thread's run loop ("perform selector with
// object after delay"). The target is only an identity (compared by address;
// the block holds what it needs, weakly where the target may go away); the
// selector is a name and the argument a value (compared with isEqual).
void performSelector(const void* target, const std::string& selector, const Value& argument,
                     double delay, std::function<void()> work);
// Cancels every pending delayed perform of the target on the current thread's run loop.
void cancelPreviousPerformRequestsWithTarget(const void* target);
// Cancels those with the same selector and an equal argument.
void cancelPreviousPerformRequestsWithTarget(const void* target, const std::string& selector,
                                             const Value& argument);

}  // namespace os::dispatch
