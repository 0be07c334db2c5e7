// Transaction (CATransaction): groups layer changes. Actions (implicit
// animations) are never recorded for plain layers, so disabling them only
// records the wish; the completion block runs once every animation added
// during the transaction has stopped (on the next main-loop turn when none
// was added).
#pragma once

#include <functional>
#include <string>

namespace os::ui {

class Transaction {
 public:
  static void begin();
  static void commit();
  // Nothing is pending between turns: a no-op kept for the code that calls it.
  static void flush() {}
  static void setDisableActions(bool disable);
  static bool disableActions();
  static void setAnimationDuration(double seconds);
  static double animationDuration();
  static void setAnimationTimingFunction(std::string name);
  static void setCompletionBlock(std::function<void()> block);
  // Open (explicit) transactions.
  static int depth();
};

}  // namespace os::ui
