// ZELTLuckyPlayerMetrics: the layout record of the gift pop-up's twins
// (ZELTLuckyPlayerView, ZELTVerticalLuckyPlayerView): panel, title frames
// and widths, button, tile places, artwork and centring, for a screen of
// the given size.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTLuckyPlayerMetrics {
  os::ui::Rect panel;               // the panel's frame and the pop-up's size
  bool whitePanel;                  // the panel's background (else none)
  os::ui::Rect titleAtBuild;        // the title's frame until show
  os::ui::Point titleOrigin;        // its origin in show
  double titleLimit, titleMaximum;  // widest measured title; widest label
  os::ui::Rect button;
  std::vector<os::ui::Point> tilePlaces;  // the first tiles' origins
  bool tilesInRow;                        // every later tile 100 further right
  bool centreOnKeyWindow;                 // the centre moves to the key window's after show
  // Panel artwork by type ("luck", "day", "active"; "" for another).
  std::string luckPanel, dayPanel, activePanel;

  // The lowest the title may reach: above the first row of tiles, which
  // the screen gives the gifts (a longer title ends there, its last line
  // cut, and never runs under the tiles' names).
  double titleBottom() const {
    double top = panel.size.height;
    for (const os::ui::Point& place : tilePlaces) top = std::min(top, place.y);
    return top - kTitleGap;
  }
  static constexpr double kTitleGap = 5;

  // The frame of tile i (85 x 85), nullopt when it has no place.
  std::optional<os::ui::Rect> tileFrame(std::size_t i) const {
    if (i < tilePlaces.size()) return os::ui::Rect(tilePlaces[i].x, tilePlaces[i].y, 85, 85);
    if (!tilesInRow || tilePlaces.empty()) return std::nullopt;
    return os::ui::Rect(tilePlaces[0].x + 100 * static_cast<double>(i), tilePlaces[0].y, 85, 85);
  }

  static ZELTLuckyPlayerMetrics forLayout(ZELTStoreLayout layout, os::ui::Size screen) {
    const double W = screen.width;
    ZELTLuckyPlayerMetrics m;
    if (layout == ZELTStoreLayout::Portrait) {
      m.panel = {0, 0, 330, 540};
      m.whitePanel = false;
      m.titleAtBuild = {35, 40, W - 100, 25};
      m.titleOrigin = {35, 40};
      m.titleLimit = 240;
      m.titleMaximum = 260;
      m.button = {60, 460, 110, 35};
      m.tilePlaces = {{80, 170}, {35, 270}, {135, 270}};
      m.tilesInRow = false;
      m.centreOnKeyWindow = true;
      m.luckPanel = "img_veluckbg";
      m.dayPanel = "ZELTLight.bundle/day/img_vedaybg";
      m.activePanel = "img_veactivebg";
      return m;
    }
    m.panel = {0, 0, 575, 310};
    m.whitePanel = true;
    m.titleAtBuild = {60, 30, W - 120, 25};
    m.titleOrigin = {60, 35};
    m.titleLimit = 435;
    m.titleMaximum = 455;
    m.button = {100, 255, 110, 35};
    m.tilePlaces = {{35, 112}};
    m.tilesInRow = true;
    m.centreOnKeyWindow = false;
    m.luckPanel = "img_luckbg";
    m.dayPanel = "ZELTLight.bundle/day/img_daybg";
    m.activePanel = "img_activebg";
    return m;
  }
};
