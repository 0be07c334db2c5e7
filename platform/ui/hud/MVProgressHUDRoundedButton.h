// MVProgressHUDRoundedButton: the HUD's button; takes space only with a
// title and an action (see _MVHUDRoundedButton.h).
#pragma once

#include "platform/ui/hud/_MVHUDRoundedButton.h"

class MVProgressHUDRoundedButton : public _MVHUDRoundedButton {
 public:
  explicit MVProgressHUDRoundedButton(const os::ui::Rect& frame = os::ui::Rect())
      : _MVHUDRoundedButton(frame, true) {}
  std::string className() const override { return "MVProgressHUDRoundedButton"; }
};
