// ZELTStoreDebounce: an action that a burst of taps or notices runs once,
// 1.0 s after the last: each call cancels the pending call of the same
// target and action on the current thread's run loop and schedules it again.
// The target is only an identity; work holds what it needs.
#pragma once

#include <functional>
#include <string>

class ZELTStoreDebounce {
 public:
  static constexpr double kDelay = 1.0;

  static void perform(const void* target, const std::string& action, std::function<void()> work);
  // Drops the pending call, if any.
  static void cancel(const void* target, const std::string& action);
};
