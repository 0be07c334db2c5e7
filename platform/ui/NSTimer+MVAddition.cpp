/*
 * Pauses and resumes timers by moving their fire date, and runs a stored block on each fire. The
 * block travels in the timer's user info, wrapped in an object, and timeFired unwraps and calls
 * it.
 */
#include <memory>

#include "os/base/Date.h"
#include "platform/ui/NSTimer+MVAddition.h"

namespace {

// The distant future (the first day of 4001).
constexpr double kDistantFutureSinceReferenceDate = 63113904000.0;

// A block carried as a timer's user info.
class TimerBlock final : public os::Object {
 public:
  explicit TimerBlock(NSTimer_MVAddition::Block b) : block(std::move(b)) {}
  NSTimer_MVAddition::Block block;
  std::string className() const override { return "NSBlock"; }
};

}  // namespace

void NSTimer_MVAddition::pause(const os::dispatch::TimerPtr& timer) {
  if (!timer || !timer->isValid()) return;
  // The timer stays valid and scheduled, merely not due, so a later resume can use it again;
  // invalidating it would be final.
  timer->setFireDate(os::Date::fromReferenceDate(kDistantFutureSinceReferenceDate));
}

void NSTimer_MVAddition::resume(const os::dispatch::TimerPtr& timer) {
  if (!timer || !timer->isValid()) return;
  timer->setFireDate(os::Date::now());
}

void NSTimer_MVAddition::resumeWithTimeInterval(const os::dispatch::TimerPtr& timer,
                                                double interval) {
  if (!timer || !timer->isValid()) return;
  // A full interval passes before the first fire, whereas resume makes the timer due at once.
  timer->setFireDate(os::Date::now().addingTimeInterval(interval));
}

os::dispatch::TimerPtr NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(double interval,
                                                                             bool repeats,
                                                                             Block block) {
  os::Value userInfo;
  // An empty block is not stored; the timer still fires, but timeFired has nothing to call.
  if (block) userInfo = os::Value(std::make_shared<TimerBlock>(std::move(block)));
  return os::dispatch::Timer::scheduledTimerWithTimeInterval(
      interval, repeats, [](const os::dispatch::TimerPtr& t) { timeFired(t); }, userInfo);
}

void NSTimer_MVAddition::timeFired(const os::dispatch::TimerPtr& timer) {
  if (!timer) return;
  // The local reference keeps the block alive during the call, even if it invalidates its own
  // timer.
  auto box = std::dynamic_pointer_cast<TimerBlock>(timer->userInfo().object());
  if (box && box->block) box->block(timer);
}
