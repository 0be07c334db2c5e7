// MVBarProgressView: the bar of the HUD's bar progress mode (see
// _MVHUDBarProgressView.h). init: 120 × 20; intrinsic size 120 × 10.
#pragma once

#include "platform/ui/hud/_MVHUDBarProgressView.h"

class MVBarProgressView : public _MVHUDBarProgressView {
 public:
  explicit MVBarProgressView(const os::ui::Rect& frame = os::ui::Rect(0, 0, 120, 20))
      : _MVHUDBarProgressView(frame, false) {}
  std::string className() const override { return "MVBarProgressView"; }
};
