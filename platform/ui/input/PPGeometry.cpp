/*
 * Supplies the width of one device pixel, fixed by a function-local static, and an inset rectangle
 * whose sides are cut off at zero.
 */
#include "platform/ui/input/PPGeometry.h"

#include <algorithm>

#include "os/ui/Screen.h"

double PPHairlineWidth() {
  static const double width = 1.0 / os::ui::Screen::mainScreen().scale();
  return width;
}

os::ui::Rect PPRectInsetEdges(const os::ui::Rect& rect, const os::ui::EdgeInsets& insets) {
  return os::ui::Rect(rect.origin.x + insets.left, rect.origin.y + insets.top,
                      std::max(rect.size.width - insets.left - insets.right, 0.0),
                      std::max(rect.size.height - insets.top - insets.bottom, 0.0));
}
