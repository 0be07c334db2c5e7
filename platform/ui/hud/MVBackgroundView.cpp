/*
 * Picks the starting look of the HUD's background from the system version and hands it to the base
 * class. make() must be used, because finishInit() runs after the constructor and not in it.
 */
#include "platform/ui/hud/MVBackgroundView.h"

#include "os/ui/SystemVersion.h"

namespace {

_MVHUDBackgroundView::Defaults defaults() {
  if (os::ui::systemVersionAtLeast("13.0")) {
    return {9, std::nullopt, false};  // system thick material, no colour
  }
  return {1, os::ui::Color::colorWithWhite(static_cast<double>(0.8f), static_cast<double>(0.6f)),
          false};
}

}  // namespace

MVBackgroundView::MVBackgroundView(const os::ui::Rect& frame)
    : _MVHUDBackgroundView(frame, defaults()) {}

std::shared_ptr<MVBackgroundView> MVBackgroundView::make(const os::ui::Rect& frame) {
  auto view = std::make_shared<MVBackgroundView>(frame);
  view->finishInit();
  return view;
}
