// ZELTGMShopMetrics: the layout record of the activity hall's twins
// (ZELTGMShopView, ZELTVerticalGMShopView) for a screen of W x H points:
// window, panel, page and tab frames, the tab row's button size and gap,
// the version label, the limit text's letter spacing, the privilege pages'
// layout, and the two things only the portrait hall does (one close button
// on the key window instead of one per page, and logging the claims).
#pragma once

#include <optional>

#include "channel/store/ZELTStoreLayout.h"
#include "os/ui/Types.h"

struct ZELTGMShopMetrics {
  // The frames of a privilege page's content, in the page.
  struct Page {
    os::ui::Rect limit, menuBox, menuTable, gridBox, grid, descBox, name, descText;
    os::ui::Rect categoryBox, categoryText, claim, recharge, total;
    std::optional<os::ui::Rect> close;  // landscape only
  };

  ZELTStoreLayout layout;
  double W = 0, H = 0;
  os::ui::Rect window, backbg;
  os::ui::Rect privilegePage;  // GM page, VIP page, voucher tab
  // The time store and level store tabs: tall enough for their notices
  // along the bottom (ZELTTimeStoreMetrics::limitlabel,
  // ZELTLevelStoreMetrics::notice), which they show.
  os::ui::Rect storeTab;
  std::optional<os::ui::Rect> voucherClose, storeTabClose;  // landscape: inside the tabs
  std::optional<os::ui::Rect> closeBtn;  // portrait: the one close button, on the key window
  double tabWidth = 0, tabHeight = 0, tabGap = 0;
  os::ui::Rect versionLabel;
  double limitKerning = 0;
  bool logsClaims = false;

  static ZELTGMShopMetrics forLayout(ZELTStoreLayout layout, os::ui::Size screen) {
    ZELTGMShopMetrics m;
    m.layout = layout;
    const double W = m.W = screen.width, H = m.H = screen.height;
    if (layout == ZELTStoreLayout::Portrait) {
      m.window = {30, 45, W - 60, H - 90};
      m.backbg = {0, 0, W - 60, H - 90};
      m.privilegePage = {0, 15, W - 60, H - 105};
      m.storeTab = {0, 15, W - 60, H - 110};
      m.closeBtn = os::ui::Rect(W - 45, 45, 32, 32);
      m.tabWidth = 55 * W / 375;
      m.tabHeight = 18;
      m.tabGap = 5;
      m.versionLabel = {2, H - 100, 50, 8};
      m.limitKerning = 2.0;
      m.logsClaims = true;
      return m;
    }
    m.window = {30, 15, W - 60, H - 30};
    m.backbg = {0, 0, W - 60, H - 30};
    m.privilegePage = {0, 30, W - 60, H - 60};
    m.storeTab = {0, 30, W - 60, H - 60};
    m.voucherClose = os::ui::Rect(W - 105, 5, 32, 32);
    m.storeTabClose = os::ui::Rect(W - 100, 5, 32, 32);
    m.tabWidth = 100 * W / 667;
    m.tabHeight = 25;
    m.tabGap = 20;
    m.versionLabel = {2, H - 40, 50, 8};
    m.limitKerning = 6.0;
    return m;
  }

  // Frame of tab i of n in the panel: the row is centred in the panel width.
  os::ui::Rect tabFrame(long i, long n) const {
    const double left = ((W - 60) - (n * tabWidth + tabGap * (n - 1))) / 2;
    return {left + i * (tabWidth + tabGap), 0, tabWidth, tabHeight};
  }

  // The content of a privilege page; the VIP page's limit text differs in
  // portrait, and without the recharge button the claim button moves.
  Page page(bool vip, bool openRecharge) const {
    Page p;
    const double PW = W - 60;
    auto bottom = [](const os::ui::Rect& r) { return r.origin.y + r.size.height; };
    auto right = [](const os::ui::Rect& r) { return r.origin.x + r.size.width; };
    auto inBox = [&p](double boxWidth, double boxHeight) {
      p.name = {4, 4, boxWidth - 8, 30};
      p.descText = {0, 34, boxWidth, boxHeight - 34};
    };
    if (layout == ZELTStoreLayout::Portrait) {
      const double s = W / 375, t = H / 667;
      const double mw = PW / 4, mh = (H - 120) / 2 - 50;
      p.limit =
          vip ? os::ui::Rect(20, H - 160, PW - 40, 30) : os::ui::Rect(20, H - 175, PW - 40, 45);
      p.menuBox = {5, 15, mw, mh};
      p.menuTable = {2, 2, mw - 4, mh - 4};
      p.gridBox = {mw + 5, 15, PW - mw - 5, mh};
      p.grid = {0, 0, PW - mw - 5, mh};
      p.descBox = {30, bottom(p.menuBox) + 10, PW - 60, 0.3 * mh};
      inBox(p.descBox.size.width, p.descBox.size.height);
      p.categoryBox = {30, bottom(p.descBox) + 4, PW - 60, 60};
      p.categoryText = {4, 4, PW - 68, 52};
      const double claimY = bottom(p.categoryBox) + 10 * s;
      p.claim = openRecharge ? os::ui::Rect((PW - 140 * s) / 2, claimY, 70 * s, 27 * t)
                             : os::ui::Rect((PW - 70 * s) / 2, claimY, 70 * s, 27 * t);
      p.recharge = {right(p.claim) + 5, claimY, 70 * s, 27 * t};
      p.total = {(PW - 140 * s) / 2, bottom(p.claim) + 5, 140 * s + 5, 27 * t};
      return p;
    }
    const double PH = H - 60, s = W / 667, t = H / 375;
    const double mw = PW / 4 - 45 * s, mh = PH - 65;
    p.limit = {20, PH - 40, PW - 40, 35};
    p.menuBox = {25 * s, 15, mw, mh};
    p.menuTable = {2, 2, mw - 4, mh - 4};
    p.gridBox = {mw + 32 * s, 15, PW / 2 - 20 * s, mh};
    p.grid = {2, 2, PW / 2 - 20 * s - 4, mh - 4};
    p.descBox = {PW / 2 + mw + 20 * s, 15, mw + 40 * s, 0.3 * mh};
    inBox(p.descBox.size.width, p.descBox.size.height);
    const double x = p.descBox.origin.x;
    p.categoryBox = {x, bottom(p.descBox) + 4, mw + 40 * s, 70};
    p.categoryText = {4, 4, mw + 40 * s - 8, 62};
    const double claimY = bottom(p.categoryBox) + 10 * s;
    p.claim = {openRecharge ? x : x + 35 * s, claimY, 70 * s, 27 * t};
    p.recharge = {right(p.claim) + 5, claimY, 70 * s, 27 * t};
    p.total = {x, bottom(p.claim) + 5, 140 * s + 5, 27 * t};
    p.close = os::ui::Rect(PW - 48, 5, 32, 32);
    return p;
  }
};
