// ZELTResourceHallMetrics: the layout record of the resource hall's twins
// (ZELTResourceHallView and ZELTVerResourceHallView): the frames of the hall
// for a screen of W x H points with a notch inset g, the places of the goods
// cards in the goods pane, the frames of the two turntable panes' contents
// and the artwork names that differ. Plain data, computed once per hall.
#pragma once

#include <cstddef>
#include <string>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTResourceHallMetrics {
  // --- the hall ------------------------------------------------------------------
  std::string logoImage;
  os::ui::Rect logo, closeButton;
  os::ui::Rect tabs[3];     // rebtn1, rebtn2, rebtn3
  bool sideRulesPanel;      // landscape: "redesc" under the tabs holds descTextView
  os::ui::Rect rulesPanel;  // landscape: the panel; portrait: descImage
  double noticeFontSize;
  os::ui::Rect notice;
  os::ui::Rect goodsPane;  // initerView; the turntable panes share it
  bool goodsPaneScrolls;   // portrait: a scroll view with the goods rules inside
  double goodsContentHeight;
  os::ui::Rect goodsRules;  // portrait: redescImage at build
  double rulesFontSize;

  // --- goods cards (in the goods pane) ---------------------------------------------
  os::ui::Size cardSize;
  // The frame of card i in a goods pane of the width (a zero frame for a card
  // with no place).
  os::ui::Rect card(std::size_t i, double paneWidth) const {
    if (!goodsPaneScrolls) {
      return {(paneWidth - 568) / 2 + 142 * static_cast<double>(i), 0, cardSize.width,
              cardSize.height};
    }
    if (i >= 4) return {};
    const double o = (paneWidth - 324) / 3;
    return {i % 2 == 0 ? o : 2 * o + 162, i < 2 ? 0.0 : 260.0, cardSize.width, cardSize.height};
  }

  // --- turntable panes (in a pane of W x H) ----------------------------------------
  struct Pane {
    os::ui::Rect countImage, countLabel, wheel, superWheel, oneButton, fiveButton;
    os::ui::Rect bar, processIcon;
    std::string barImage, fillImage;
    bool verticalBar;  // portrait: the fill grows downwards
    double barLength;  // 206
    // The fill at length L: (0, 0, L, 40) or (0, 0, 40, L).
    os::ui::Rect fill(double length) const {
      return verticalBar ? os::ui::Rect(0, 0, 40, length) : os::ui::Rect(0, 0, length, 40);
    }
  };
  Pane pane(os::ui::Size size) const {
    const double W = size.width, H = size.height;
    if (goodsPaneScrolls) {
      const double one = (W / 2 - 56) / 2;
      return {{W - 93, 290, 78, 32},
              {0, 0, 67, 32},
              {(W - 266) / 2, 30, 266, 266},
              {(W - 266) / 2 + 10, 30, 266, 266},
              {one, 337, 112, 34},
              {one + 112 + 30, 337, 112, 34},
              {10, 50, 40, 206},
              {2, 206 - 38, 35, 35},
              "veturnprocessbg",
              "veturnprocess",
              true,
              206};
    }
    return {{5, 10, 78, 32},
            {0, 0, 67, 32},
            {76, 10, 266, 266},
            {76, 10, 266, 266},
            {W - 194, H - 95, 112, 34},
            {W - 194, H - 50, 112, 34},
            {W - 231, 60, 206, 40},
            {206 - 38, 2, 35, 35},
            "turnprocessbg",
            "turnprocess",
            false,
            206};
  }
  // Where a centre prize's tip goes, from the window origin of the centre
  // image.
  os::ui::Point centreTipOffset;

  static ZELTResourceHallMetrics forLayout(ZELTStoreLayout layout, os::ui::Size screen, double g) {
    const double W = screen.width, H = screen.height;
    ZELTResourceHallMetrics m;
    if (layout == ZELTStoreLayout::Portrait) {
      const double M = (W - 375) / 4;
      m.logoImage = "verresourcelogo";
      m.logo = {0, g + 25, W, 74};
      m.closeButton = {W - 47, g + 15, 32, 32};
      for (int i = 0; i < 3; ++i) m.tabs[i] = {M + (M + 125) * i, g + 104, 125, 50};
      m.sideRulesPanel = false;
      m.rulesPanel = {5, H - 85, W - 10, 75};
      m.noticeFontSize = 10;
      m.notice = {0, g + 154, W, 25};
      m.goodsPane = {0, g + 179, W, H - g - 179};
      m.goodsPaneScrolls = true;
      m.goodsContentHeight = 530;
      m.goodsRules = {5, 520, W - 10, 75};
      m.cardSize = {162, 260};
      m.centreTipOffset = {0, -60};
    } else {
      const bool narrow = W - g - 15 - 568 < 120;
      const double T = narrow ? 90 : 100, K = narrow ? 5 : 35, x0 = g + K;
      m.logoImage = "resourcelogo";
      m.logo = {W / 2 - 337 - g, 0, 675, 74};
      m.closeButton = {W - 62 - g, 18, 32, 32};
      for (int i = 0; i < 3; ++i) m.tabs[i] = {x0, 94.0 + 41 * i, T, 36};
      m.sideRulesPanel = true;
      m.rulesPanel = {x0, 217, T, H - 222};
      m.noticeFontSize = 12;
      m.notice = {0, 74, W, 20};
      m.goodsPane = {x0 + T + 10, 84, W - g - K - 10 - T, H - 84};
      m.goodsPaneScrolls = false;
      m.goodsContentHeight = 0;
      m.goodsRules = {};
      m.cardSize = {140, 290};
      m.centreTipOffset = {-80, -20};
    }
    m.rulesFontSize = 8;
    return m;
  }
};
