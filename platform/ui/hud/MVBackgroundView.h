// MVBackgroundView: the HUD's background and bezel (see _MVHUDBackgroundView.h
// for the look by system version).
#pragma once

#include "platform/ui/hud/_MVHUDBackgroundView.h"

class MVBackgroundView : public _MVHUDBackgroundView {
 public:
  // initWithFrame: (defaults, then the rebuild).
  static std::shared_ptr<MVBackgroundView> make(const os::ui::Rect& frame = os::ui::Rect());
  // Use make(); public for std::make_shared.
  explicit MVBackgroundView(const os::ui::Rect& frame);
  // A platform blur style value; rebuilds on a change.
  void setBlurEffectStyle(std::int64_t style) { changeBlurEffectStyle(style); }
  std::string className() const override { return "MVBackgroundView"; }
};
