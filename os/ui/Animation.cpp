/*
 * Works out how long an animation lasts and tells its delegate and stop handler about it.
 */
#include "os/ui/Animation.h"

#include <cmath>

namespace os::ui {

// repeatDuration wins over repeatCount. Duration 2 at speed 2, repeated 3 times with autoreverse,
// gives 1 * 3 * 2 = 6.
double Animation::activeDuration() const {
  double d = duration > 0 ? duration : kDefaultAnimationDuration;
  if (speed > 0) d /= speed;
  double total = d;
  if (repeatDuration > 0) {
    total = repeatDuration;
  } else if (repeatCount > 0) {
    if (std::isinf(repeatCount)) return std::numeric_limits<double>::infinity();
    total = d * static_cast<double>(repeatCount);
  }
  if (autoreverses) total *= 2;
  return total;
}

double Animation::endTime() const {
  double start = beginTime > 0 ? beginTime : addedAt_;
  return start + activeDuration();
}

void Animation::notifyStart() {
  if (delegate) delegate->animationDidStart(*this);
}

void Animation::notifyStop(bool finished) {
  if (stopped_) return;
  // Set before the callbacks, so one that removes the animation cannot cause a second stop.
  stopped_ = true;
  if (delegate) delegate->animationDidStop(*this, finished);
  if (stopHandler) stopHandler(finished);
}

std::shared_ptr<Animation> AnimationGroup::clone() const {
  auto copy = std::make_shared<AnimationGroup>(*this);
  // The copy constructor shares the children's pointers; cloning them detaches the copy.
  for (auto& a : copy->animations) {
    if (a) a = a->clone();
  }
  return copy;
}

}  // namespace os::ui
