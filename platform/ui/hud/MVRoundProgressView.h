// MVRoundProgressView: the round indicator of the HUD's round and annular
// progress modes (see _MVHUDRoundProgressView.h). init: 37 × 37.
#pragma once

#include "platform/ui/hud/_MVHUDRoundProgressView.h"

class MVRoundProgressView : public _MVHUDRoundProgressView {
 public:
  explicit MVRoundProgressView(const os::ui::Rect& frame = os::ui::Rect(0, 0, 37, 37))
      : _MVHUDRoundProgressView(frame) {}
  std::string className() const override { return "MVRoundProgressView"; }
};
