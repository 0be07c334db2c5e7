// ZELTInfiniterItemMetrics: the layout record of the goods card's twins
// (ZELTInfiniterItem and ZELTVerInfiniterItem): frames in the card, the
// background artwork, and where the description goes below the title.
#pragma once

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTInfiniterItemMetrics {
  const char* backgroundImage;
  os::ui::Rect backbg, gameCoin, prop_img, title, content;
  os::ui::Rect buyBtn, superwelfareBtn, welfareBtn, coinBtn;
  double textWidth;   // the width title and description wrap at
  double contentTop;  // the description's y is contentTop + the title's height
  os::ui::Size card;  // the frame the hall gives the card

  static ZELTInfiniterItemMetrics forLayout(ZELTStoreLayout layout) {
    if (layout == ZELTStoreLayout::Portrait) {
      return {"verrehallitembg",
              {0, 0, 162, 244},
              {0, 14, 162, 12},
              {65, 50, 32, 32},
              {25, 103, 120, 12},
              {25, 125, 120, 12},
              {25, 204, 105, 22},
              {30, 212, 100, 22},
              {80, 188, 75, 22},
              {5, 188, 75, 22},
              120,
              103,
              {162, 260}};
    }
    return {"rehallitembg",
            {0, 0, 140, 290},
            {33, 25, 75, 12},
            {53, 62, 32, 32},
            {20, 112, 98, 12},
            {20, 124, 98, 12},
            {12, 230, 105, 22},
            {12, 257, 105, 22},
            {12, 231, 105, 22},
            {12, 205, 105, 22},
            98,
            114,
            {140, 290}};
  }
};
