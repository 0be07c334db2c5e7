/*
 * Works out the main screen's geometry from the device metrics, read afresh on each call, so a
 * changed profile shows at once. Sizes and safe-area insets in points also follow the
 * application's status-bar orientation, while the pixel bounds stay portrait.
 */
#include "os/ui/Screen.h"

#include "os/base/NoDestructor.h"
#include "os/graphics/Context.h"
#include "os/ui/Application.h"
#include "os/ui/DeviceMetrics.h"

namespace os::ui {

std::shared_ptr<Screen> Screen::main() {
  static os::NoDestructor<std::shared_ptr<Screen>> screen(std::make_shared<Screen>());
  return *screen;
}

Screen& Screen::mainScreen() { return *main(); }

Rect Screen::bounds() const {
  auto m = detail::deviceMetrics();
  if (isLandscape(Application::sharedInstance().statusBarOrientation())) {
    return Rect(0, 0, m.screenHeight, m.screenWidth);
  }
  return Rect(0, 0, m.screenWidth, m.screenHeight);
}

Rect Screen::nativeBounds() const {
  auto m = detail::deviceMetrics();
  return Rect(0, 0, m.screenWidth * m.scale, m.screenHeight * m.scale);
}

double Screen::scale() const {
  double s = detail::deviceMetrics().scale;
  // Reading the scale also announces it to os/graphics, so nativeScale() does the same.
  graphics::setMainScreenScale(s);
  return s;
}

EdgeInsets Screen::safeAreaInsets() const {
  auto m = detail::deviceMetrics();
  EdgeInsets p = m.safeAreaInsets;
  switch (Application::sharedInstance().statusBarOrientation()) {
    case kInterfaceOrientationPortraitUpsideDown:
      return {p.bottom, p.right, p.top, p.left};
    case kInterfaceOrientationLandscapeLeft:
    case kInterfaceOrientationLandscapeRight:
      // Portrait insets of top 47 and bottom 34 become {0, 47, 21, 47}; a bottom of 0 stays 0.
      return {0, p.top, p.bottom > 0 ? 21.0 : 0.0, p.top};
    default:
      return p;
  }
}

}  // namespace os::ui
