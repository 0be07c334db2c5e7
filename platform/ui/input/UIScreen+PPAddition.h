// UIScreen(PPAddition): the main screen's class by its size in points.
#pragma once

#include "os/ui/Screen.h"

struct UIScreen_PPAddition {
  // By the bounds in points, shorter side first: 320 × 480 → 0,
  // 320 × 568 → 1, 375 × 667 → 2, 414 × 736 → 3, 375 × 812 → 4, any
  // other size → −1.
  static long zui_physicalSize(const os::ui::Screen& screen);
  // Whether the main screen is of class 4; worked out on the first call
  // (from any thread) and kept for the life of the process.
  static bool pp_isIPhoneX();
};
