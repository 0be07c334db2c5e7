/*
 * Classifies a screen by looking up its sorted sides in a fixed table, so orientation does not
 * matter.
 */
#include <algorithm>

#include "platform/ui/input/UIScreen+PPAddition.h"

long UIScreen_PPAddition::zui_physicalSize(const os::ui::Screen& screen) {
  os::ui::Size size = screen.bounds().size;
  double shorter = std::min(size.width, size.height);
  double longer = std::max(size.width, size.height);
  struct Class {
    double shorter, longer;
    long value;
  };
  static const Class kClasses[] = {
      {320, 480, 0}, {320, 568, 1}, {375, 667, 2}, {414, 736, 3}, {375, 812, 4},
  };
  for (const Class& c : kClasses) {
    // Both sides must match exactly; 320 × 481 falls through to −1.
    if (shorter == c.shorter && longer == c.longer) return c.value;
  }
  return -1;
}

bool UIScreen_PPAddition::pp_isIPhoneX() {
  // Later changes of the main screen do not alter the answer.
  static const bool isX = zui_physicalSize(os::ui::Screen::mainScreen()) == 4;
  return isX;
}
