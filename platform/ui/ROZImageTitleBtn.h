// ROZImageTitleBtn: a button of the interface files that lays its image out
// above its title, 5 points apart, once, when it is loaded (awakeFromNib):
// title insets (0, -image width, -5 - image height, 0) with the image size
// of the image view's frame, image insets (-5 - title height, 0, 0,
// -title width) with the title label's intrinsic size. Registered with
// os/runtime as "ROZImageTitleBtn" in SceneClasses.cpp, the unit every
// program keeps (only interface files name it). Main queue only.
#pragma once

#include "os/ui/Button.h"

class ROZImageTitleBtn : public os::ui::Button {
 public:
  static constexpr double kSpacing = 5;

  explicit ROZImageTitleBtn(const os::ui::Rect& frame = os::ui::Rect()) : Button(frame) {}

  void awakeFromNib();

  std::string className() const override { return "ROZImageTitleBtn"; }
};
