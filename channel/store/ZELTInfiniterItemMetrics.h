// ZELTInfiniterItemMetrics: the layout record of the goods card's twins
// (ZELTInfiniterItem and ZELTVerInfiniterItem): frames in the card, the
// background artwork, and where the description goes below the title.
#pragma once

#include <algorithm>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTInfiniterItemMetrics {
  const char* backgroundImage;
  os::ui::Rect backbg, gameCoin, prop_img, title, content;
  os::ui::Rect buyBtn, superwelfareBtn, welfareBtn, coinBtn;
  double textWidth;   // the width title and description wrap at
  double contentTop;  // the description's y is contentTop + the title's height
  os::ui::Size card;  // the frame the hall gives the card

  // The lowest title and description may reach: the top of the card's
  // buttons (whichever the goods shows), which the card keeps for them.
  double textBottom() const {
    double top = card.height;
    for (const os::ui::Rect& button : {buyBtn, superwelfareBtn, welfareBtn, coinBtn}) {
      top = std::min(top, button.origin.y);
    }
    return top;
  }

  static ZELTInfiniterItemMetrics forLayout(ZELTStoreLayout layout) {
    if (layout == ZELTStoreLayout::Portrait) {
      return {.backgroundImage = "verrehallitembg",
              .backbg = {0, 0, 162, 244},
              .gameCoin = {0, 14, 162, 12},
              .prop_img = {65, 50, 32, 32},
              .title = {25, 103, 120, 12},
              .content = {25, 125, 120, 12},
              .buyBtn = {25, 204, 105, 22},
              .superwelfareBtn = {30, 212, 100, 22},
              .welfareBtn = {80, 188, 75, 22},
              .coinBtn = {5, 188, 75, 22},
              .textWidth = 120,
              .contentTop = 103,
              .card = {162, 260}};
    }
    return {.backgroundImage = "rehallitembg",
            .backbg = {0, 0, 140, 290},
            .gameCoin = {33, 25, 75, 12},
            .prop_img = {53, 62, 32, 32},
            .title = {20, 112, 98, 12},
            .content = {20, 124, 98, 12},
            .buyBtn = {12, 230, 105, 22},
            .superwelfareBtn = {12, 257, 105, 22},
            .welfareBtn = {12, 231, 105, 22},
            .coinBtn = {12, 205, 105, 22},
            .textWidth = 98,
            .contentTop = 114,
            .card = {140, 290}};
  }
};
