// ZELTTurnFiveGiftPopMetrics: the layout record of the five-prize pop-up's
// twins (ZELTTurnFiveGiftPopView and ZELTVETurnFiveGiftPopView).
#pragma once

#include <cstddef>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTTurnFiveGiftPopMetrics {
  const char* backgroundImage;
  os::ui::Rect background, closeButton, getButton;
  os::ui::Size size;  // the pop-up's own size
  bool twoRows;       // portrait: two prizes on top, the others below

  // The slot of prize i (from 0); a sixth and later prize go on in the same
  // progression (to the right, or along the lower row).
  os::ui::Rect slot(std::size_t i) const {
    const double k = static_cast<double>(i);
    if (!twoRows) return {48 + 80 * k, 60, 62, 180};
    if (i < 2) return {94 + 98 * k, 40, 62, 80};
    return {-139 + 92 * k, 130, 62, 80};
  }

  static ZELTTurnFiveGiftPopMetrics forLayout(ZELTStoreLayout layout) {
    if (layout == ZELTStoreLayout::Portrait) {
      return {.backgroundImage = "vefivegiftbg",
              .background = {0, 0, 326, 316},
              .closeButton = {322, 18, 32, 32},
              .getButton = {(326 - 150) / 2.0, 316 - 55, 150, 52},
              .size = {354, 316},
              .twoRows = true};
    }
    return {.backgroundImage = "fivegiftbg",
            .background = {0, 0, 478, 275},
            .closeButton = {474, 18, 32, 32},
            .getButton = {(478 - 150) / 2.0, 275 - 55, 150, 52},
            .size = {506, 275},
            .twoRows = false};
  }
};
