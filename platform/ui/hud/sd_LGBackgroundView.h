// sd_LGBackgroundView: the older HUD's background and bezel: always the
// light blur (added on top) and white 0.8 at alpha 0.6 (see
// _MVHUDBackgroundView.h). Its toolbar stays none.
#pragma once

#include <memory>

#include "platform/ui/hud/_MVHUDBackgroundView.h"

class sd_LGBackgroundView : public _MVHUDBackgroundView {
 public:
  // initWithFrame: (defaults, then the rebuild).
  static std::shared_ptr<sd_LGBackgroundView> make(const os::ui::Rect& frame = os::ui::Rect()) {
    auto view = std::make_shared<sd_LGBackgroundView>(frame);
    view->finishInit();
    return view;
  }
  // Use make(); public for std::make_shared.
  explicit sd_LGBackgroundView(const os::ui::Rect& frame)
      : _MVHUDBackgroundView(
            frame,
            {1, os::ui::Color::colorWithWhite(static_cast<double>(0.8f), static_cast<double>(0.6f)),
             true}) {}
  // Never made on the supported systems.
  std::shared_ptr<os::ui::View> toolbar() const { return nullptr; }
  std::string className() const override { return "sd_LGBackgroundView"; }
};
