// Switch (UISwitch): an on/off control of fixed size; a tap toggles it and
// sends value-changed.
#pragma once

#include <optional>

#include "os/ui/Control.h"

namespace os::ui {

class Switch : public Control {
 public:
  // The constructor and setFrame take only the origin of a given frame and put this size in its
  // place.
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;
  explicit Switch(const Rect& frame = Rect());

  bool isOn() const { return on_; }
  // Sends no value-changed event; only a touch that ends inside does.
  void setOn(bool on, bool animated = false);
  const std::optional<Color>& onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> c) { onTint_ = std::move(c); }
  const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> c) { thumbTint_ = std::move(c); }

  // The size stays the switch's own.
  void setFrame(const Rect& frame) override;
  // Stores the new value before sending the event, so a handler that reads isOn() sees the result
  // of the tap.
  void endTrackingWithTouch(Touch* touch, const Event* event) override;
  Size sizeThatFits(Size) const override { return {kWidth, kHeight}; }
  Size intrinsicContentSize() const override { return {kWidth, kHeight}; }
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UISwitch"; }

 private:
  bool on_ = false;
  // Empty means the built-in green, which drawRect picks at drawing time.
  std::optional<Color> onTint_;
  std::optional<Color> thumbTint_;
};

}  // namespace os::ui
