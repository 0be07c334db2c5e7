// Layer animations (CAAnimation and its kinds). A layer keeps the animations
// added to it by key, as records: nothing is interpolated, the model values
// are what the code reads. An animation with a finite length ends when the
// clock reaches its end (it is then removed unless removedOnCompletion is
// false, and its delegate and stop handler hear finished = true); removing it
// earlier stops it with finished = false.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/graphics/Path.h"

namespace os::ui {

class Animation;

// Timing function names (kCAMediaTimingFunction...).
inline constexpr const char* kTimingFunctionLinear = "linear";
inline constexpr const char* kTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kTimingFunctionDefault = "default";
// Fill modes (kCAFillMode...).
inline constexpr const char* kFillModeRemoved = "removed";
inline constexpr const char* kFillModeForwards = "forwards";
inline constexpr const char* kFillModeBackwards = "backwards";
inline constexpr const char* kFillModeBoth = "both";
// An endless repeat count (HUGE_VALF).
inline constexpr float kRepeatForever = std::numeric_limits<float>::infinity();
// The duration an animation of duration 0 gets (the transaction's default).
inline constexpr double kDefaultAnimationDuration = 0.25;

// CAAnimationDelegate: both operations optional.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(Animation&) {}
  virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

class Animation : public os::Object {
 public:
  // Timing (CAMediaTiming).
  double duration = 0;
  double beginTime = 0;  // media time; 0 means when added
  double timeOffset = 0;
  double speed = 1;
  float repeatCount = 0;
  double repeatDuration = 0;
  bool autoreverses = false;
  std::string fillMode = kFillModeRemoved;
  std::string timingFunction = kTimingFunctionDefault;
  bool removedOnCompletion = true;
  // The delegate is held strongly, as the platform does.
  std::shared_ptr<AnimationDelegate> delegate;
  // Called when the animation stops (after the delegate).
  std::function<void(bool finished)> stopHandler;

  // A copy (layers keep a copy of what is added).
  virtual std::shared_ptr<Animation> clone() const { return std::make_shared<Animation>(*this); }
  // The active length in seconds: duration (0 taken as 0.25) times the
  // repeats, twice when autoreversing; infinity for an endless repeat.
  double activeDuration() const;
  // Media time at which it was added to a layer (0 before).
  double addedAt() const { return addedAt_; }
  // Media time at which it ends (infinity for an endless one).
  double endTime() const;

  std::string className() const override { return "CAAnimation"; }

  // Used by layers.
  void markAdded(double mediaTime) {
    addedAt_ = mediaTime;
    stopped_ = false;
  }
  void notifyStart();
  void notifyStop(bool finished);
  bool stopped() const { return stopped_; }

 private:
  double addedAt_ = 0;
  bool stopped_ = false;
};
using AnimationPtr = std::shared_ptr<Animation>;

class PropertyAnimation : public Animation {
 public:
  std::string keyPath;
  bool additive = false;
  bool cumulative = false;
  std::shared_ptr<Animation> clone() const override {
    return std::make_shared<PropertyAnimation>(*this);
  }
  std::string className() const override { return "CAPropertyAnimation"; }
};

// From/to/by values in os::Value form (see Types.h for geometry).
class BasicAnimation : public PropertyAnimation {
 public:
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string path) {
    auto a = std::make_shared<BasicAnimation>();
    a->keyPath = std::move(path);
    return a;
  }
  Value fromValue;
  Value toValue;
  Value byValue;
  std::shared_ptr<Animation> clone() const override {
    return std::make_shared<BasicAnimation>(*this);
  }
  std::string className() const override { return "CABasicAnimation"; }
};

// A spring (CASpringAnimation): its parameters are recorded; it lasts its
// duration like any other animation.
class SpringAnimation : public BasicAnimation {
 public:
  double mass = 1;
  double stiffness = 100;
  double damping = 10;
  double initialVelocity = 0;
  std::shared_ptr<Animation> clone() const override {
    return std::make_shared<SpringAnimation>(*this);
  }
  std::string className() const override { return "CASpringAnimation"; }
};

class KeyframeAnimation : public PropertyAnimation {
 public:
  static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string path) {
    auto a = std::make_shared<KeyframeAnimation>();
    a->keyPath = std::move(path);
    return a;
  }
  std::vector<Value> values;
  std::vector<double> keyTimes;
  std::vector<std::string> timingFunctions;
  std::string calculationMode = "linear";
  std::optional<graphics::Path> path;
  std::shared_ptr<Animation> clone() const override {
    return std::make_shared<KeyframeAnimation>(*this);
  }
  std::string className() const override { return "CAKeyframeAnimation"; }
};

class AnimationGroup : public Animation {
 public:
  std::vector<std::shared_ptr<Animation>> animations;
  std::shared_ptr<Animation> clone() const override;
  std::string className() const override { return "CAAnimationGroup"; }
};

// A layer transition (CATransition): type ("fade", "push", "moveIn",
// "reveal") and subtype ("fromLeft", ...), recorded.
class Transition : public Animation {
 public:
  std::string type = "fade";
  std::string subtype;
  std::shared_ptr<Animation> clone() const override { return std::make_shared<Transition>(*this); }
  std::string className() const override { return "CATransition"; }
};

}  // namespace os::ui
