// sd_LGProgressHUDRoundedButton: the older HUD's button; takes space with
// an action, title or not (see _MVHUDRoundedButton.h).
#pragma once

#include "platform/ui/hud/_MVHUDRoundedButton.h"

class sd_LGProgressHUDRoundedButton : public _MVHUDRoundedButton {
 public:
  explicit sd_LGProgressHUDRoundedButton(const os::ui::Rect& frame = os::ui::Rect())
      : _MVHUDRoundedButton(frame, false) {}
  std::string className() const override { return "sd_LGProgressHUDRoundedButton"; }
};
