// ZELTStoreColors: the store screens' colours: teal is the one accent of
// every store screen (buttons, prices, limits, borders).
#pragma once

#include "os/graphics/Color.h"

struct ZELTStoreColors {
  // RGB(17, 204, 177).
  static os::graphics::Color teal() {
    return os::graphics::Color::colorWithRed(17 / 255.0, 204 / 255.0, 177 / 255.0, 1);
  }
  // RGB(241, 241, 241).
  static os::graphics::Color lightGrey() {
    return os::graphics::Color::colorWithRed(241 / 255.0, 241 / 255.0, 241 / 255.0, 1);
  }
};
