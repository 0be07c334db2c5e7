// ZELTTimeStoreMetrics: the layout record of the time store's twins (tab,
// pack table, gift-pack cell): frames, fonts, sizes and artwork names that
// differ between the landscape and the portrait classes, for a screen of the
// given size.
#pragma once

#include <string>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTTimeStoreMetrics {
  // Tab.
  std::string background;                              // artwork of the background image
  os::ui::Rect backgroundFrame, giftNameLabel, table;  // the last two inside the background
  os::ui::Rect limitlabel, limitText, countLabel;
  bool limitlabelBold;
  double limitlabelFontSize, redFontSize;
  // Pack table.
  double rowHeight;
  // Cell.
  double nameFontSize;
  os::ui::Rect nameFixedPack, nameOtherPack, fixImage, arrow, buyBtn, fixView;
  double fixedChipStart, slotChipStart, chipGap;  // x = (h + chipGap)·i + start
  double plusGap, plusSide;  // the plus picture: gap after the last fixed chip, side

  static ZELTTimeStoreMetrics forLayout(ZELTStoreLayout layout, os::ui::Size screen) {
    const double W = screen.width, H = screen.height;
    ZELTTimeStoreMetrics m;
    if (layout == ZELTStoreLayout::Portrait) {
      m.background = "timestorebgver";
      m.backgroundFrame = {10, 10, W - 80, H - 140};
      m.giftNameLabel = {10, 10, W - 100, 20};
      m.table = {20, 70, W - 120, H - 245};
      m.limitlabel = {5, H - 140, W - 80, 30};
      m.limitText = {W - 230, 40, 145, 12};
      m.countLabel = {W - 230, 55, 145, 12};
      m.limitlabelBold = false;
      m.limitlabelFontSize = 9;
      m.redFontSize = 9;
      m.rowHeight = 80;
      m.nameFontSize = 10;
      m.nameFixedPack = {0, 10, 60, 30};
      m.nameOtherPack = {0, 5, 60, 30};
      m.fixImage = {5, 35, 40, 12};
      m.arrow = {60, 16, 8, 15};
      m.buyBtn = {90, 50, 70, 25};
      m.fixView = {68, 8, W - 118, W / 375 * 35};
      m.fixedChipStart = 5;
      m.slotChipStart = 25;
      m.chipGap = 5;
      m.plusGap = 5;
      m.plusSide = 15;
      return m;
    }
    const double row = (H - 170) / 4;
    m.background = "timestorebg";
    m.backgroundFrame = {10, 5, W - 80, H - 85};
    m.giftNameLabel = {10, 10, W - 100, 20};
    m.table = {20, 42, W - 120, H - 142};
    m.limitlabel = {5, H - 90, W - 80, 30};
    m.limitText = {W - 260, 10, 160, 20};
    m.countLabel = {W - 260, 30, 160, 20};
    m.limitlabelBold = true;
    m.limitlabelFontSize = 10;
    m.redFontSize = 12;
    m.rowHeight = row;
    m.nameFontSize = 12;
    m.nameFixedPack = {5, 10, 80, 30};
    m.nameOtherPack = {5, 2, 80, 30};
    m.fixImage = {22, 32, 40, 12};
    m.arrow = {90, 16, 8, 15};
    m.buyBtn = {W - 200, (row - 25) / 2, 70, 25};
    m.fixView = {98, 2, W - 278, row - 4};
    m.fixedChipStart = 30;
    m.slotChipStart = 60;
    m.chipGap = 30;
    m.plusGap = 20;
    m.plusSide = 20;
    return m;
  }
};
