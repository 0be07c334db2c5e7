// sd_LGRoundProgressView: the older HUD's round indicator, drawn like
// MVRoundProgressView (see _MVHUDRoundProgressView.h). init: 37 × 37.
#pragma once

#include "platform/ui/hud/_MVHUDRoundProgressView.h"

class sd_LGRoundProgressView : public _MVHUDRoundProgressView {
 public:
  explicit sd_LGRoundProgressView(const os::ui::Rect& frame = os::ui::Rect(0, 0, 37, 37))
      : _MVHUDRoundProgressView(frame) {}
  std::string className() const override { return "sd_LGRoundProgressView"; }
};
