// PPButton: a button whose hit area is its bounds reduced by touchInsets,
// so negative insets widen it (the emoji keys and the bar's emoji toggle).
#pragma once

#include <memory>

#include "os/ui/Button.h"

class PPButton : public os::ui::Button {
 public:
  explicit PPButton(const os::ui::Rect& frame = os::ui::Rect()) : Button(frame) {}

  os::ui::EdgeInsets touchInsets() const { return touchInsets_; }
  void setTouchInsets(os::ui::EdgeInsets insets) { touchInsets_ = insets; }

  // Inside the bounds reduced by touchInsets, else the button's own test.
  bool pointInside(os::ui::Point p, const os::ui::Event* event) const override;
  std::string className() const override { return "PPButton"; }

 private:
  os::ui::EdgeInsets touchInsets_;
};

using PPButtonPtr = std::shared_ptr<PPButton>;
