// ZELTLevelStoreMetrics: the layout record of the level store's twins (tab
// view, controller and rows): every frame and size that differs between the
// landscape and the portrait classes, for a screen of the given size.
#pragma once

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTLevelStoreMetrics {
  os::ui::Rect table;   // the table in the tab view (before the tab view is sized)
  os::ui::Rect notice;  // the notice label in the tab view
  double rowHeight;
  os::ui::Rect outerBox, innerBox;                            // in the row's content view
  os::ui::Rect nameLabel, timeLabel, arrow, buyBtn, fixView;  // in the inner box
  double chipStart, chipGap;  // chip i of side h stands at x = (h + chipGap)·i + chipStart

  static ZELTLevelStoreMetrics forLayout(ZELTStoreLayout layout, os::ui::Size screen) {
    const double W = screen.width, H = screen.height;
    if (layout == ZELTStoreLayout::Portrait) {
      const double iw = W - 92;
      return {.table = {10, 35, W - 180, H - 180},
              .notice = {5, H - 150, W - 80, 30},
              .rowHeight = 80,
              .outerBox = {0, 0, W - 90, 80},
              .innerBox = {1, 1, iw, 78},
              .nameLabel = {5, 5, 70, 30},
              .timeLabel = {5, 35, 70, 25},
              .arrow = {75, 22, 8, 15},
              .buyBtn = {iw / 2 - 35, 50, 70, 25},
              .fixView = {83, 5, iw - 83, 40},
              .chipStart = 5,
              .chipGap = 5};
    }
    const double iw = W - 102;
    return {.table = {10, 35, W - 180, H - 180},
            .notice = {5, H - 90, W - 70, 30},  // inside the tab (W - 60 wide)
            .rowHeight = 60,
            .outerBox = {0, 0, W - 100, 60},
            .innerBox = {1, 1, iw, 58},
            .nameLabel = {10, 5, 80, 30},
            .timeLabel = {10, 35, 80, 25},
            .arrow = {90, 22, 8, 15},
            .buyBtn = {iw - 85, 18, 80, 25},
            .fixView = {98, 2, iw - 98 - 80, 56},
            .chipStart = 30,
            .chipGap = 30};
  }
};
