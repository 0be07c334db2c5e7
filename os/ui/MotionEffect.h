// Motion effects (UIMotionEffect, UIInterpolatingMotionEffect,
// UIMotionEffectGroup): recorded on views; the headless device doesn't tilt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"

namespace os::ui {

class MotionEffect : public os::Object {
 public:
  std::string className() const override { return "UIMotionEffect"; }
};

enum class InterpolatingMotionEffectType : int {
  TiltAlongHorizontalAxis = 0,
  TiltAlongVerticalAxis = 1,
};

// The key path and type are fixed at construction, while the two relative values are open fields
// that start as default Values and are set afterwards.
class InterpolatingMotionEffect : public MotionEffect {
 public:
  InterpolatingMotionEffect(std::string keyPath, InterpolatingMotionEffectType type)
      : keyPath_(std::move(keyPath)), type_(type) {}
  const std::string& keyPath() const { return keyPath_; }
  InterpolatingMotionEffectType type() const { return type_; }
  Value minimumRelativeValue;
  Value maximumRelativeValue;
  std::string className() const override { return "UIInterpolatingMotionEffect"; }

 private:
  std::string keyPath_;
  InterpolatingMotionEffectType type_;
};

// A group is itself a MotionEffect, so groups can nest. It shares ownership of its effects; a
// group placed inside itself, directly or through another, would keep itself alive.
class MotionEffectGroup : public MotionEffect {
 public:
  std::vector<std::shared_ptr<MotionEffect>> motionEffects;
  std::string className() const override { return "UIMotionEffectGroup"; }
};

}  // namespace os::ui
