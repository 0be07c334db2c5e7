// ZELTStoreViewFactory: where the channel core gets the store windows and
// pop-ups it shows (VEVEvozAvodez::setStoreViewFactory). The store layer
// installs its factory at start-up; tests install recording doubles
// (channel/store/testing/ZELTStoreViewRecorder.h). A factory answers nullptr
// for a view it cannot make, and the core then shows nothing (and logs that).
#pragma once

#include <memory>

#include "channel/store/VORNNoticeViewInterface.h"
#include "channel/store/ZELTGMShopViewInterface.h"
#include "channel/store/ZELTLevelPopViewInterface.h"
#include "channel/store/ZELTLuckyPlayerViewInterface.h"
#include "channel/store/ZELTNotOpenViewInterface.h"
#include "channel/store/ZELTResourceHallViewInterface.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTTimePopViewInterface.h"

class ZELTStoreViewFactory {
 public:
  virtual ~ZELTStoreViewFactory() = default;

  // A new start-up notice pop-up.
  virtual std::shared_ptr<VORNNoticeViewInterface> makeNoticeView() { return nullptr; }
  // The time-store reminder banner.
  virtual std::shared_ptr<ZELTTimePopViewInterface> makeTimePopView() { return nullptr; }
  // The activity hall: ZELTGMShopView or, in portrait, ZELTVerticalGMShopView.
  virtual std::shared_ptr<ZELTGMShopViewInterface> makeGMShopView(ZELTStoreLayout /*layout*/) {
    return nullptr;
  }
  // The level-up offer.
  virtual std::shared_ptr<ZELTLevelPopViewInterface> makeLevelPopView() { return nullptr; }
  // The resource hall: ZELTResourceHallView or, in portrait, ZELTVerResourceHallView.
  virtual std::shared_ptr<ZELTResourceHallViewInterface> makeResourceHallView(
      ZELTStoreLayout /*layout*/) {
    return nullptr;
  }
  // The "resource store not open" pop-up.
  virtual std::shared_ptr<ZELTNotOpenViewInterface> makeNotOpenView() { return nullptr; }
  // The gift pop-up: ZELTLuckyPlayerView or, in portrait, ZELTVerticalLuckyPlayerView.
  virtual std::shared_ptr<ZELTLuckyPlayerViewInterface> makeLuckyPlayerView(
      ZELTStoreLayout /*layout*/) {
    return nullptr;
  }
};
