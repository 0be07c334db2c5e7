// sd_LGBarProgressView: the older HUD's bar; its track is filled and then
// stroked as two passes (see _MVHUDBarProgressView.h).
#pragma once

#include "platform/ui/hud/_MVHUDBarProgressView.h"

class sd_LGBarProgressView : public _MVHUDBarProgressView {
 public:
  explicit sd_LGBarProgressView(const os::ui::Rect& frame = os::ui::Rect(0, 0, 120, 20))
      : _MVHUDBarProgressView(frame, true) {}
  std::string className() const override { return "sd_LGBarProgressView"; }
};
