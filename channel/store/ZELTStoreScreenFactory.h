// ZELTStoreScreenFactory: the store layer's factory of the screens the
// channel core opens, installed at launch (VEVEvozAvodez::setStoreViewFactory).
// It makes the time-store reminder banner, the level-up offer, the activity
// hall, the resource hall and the gift, not-open and start-up notice
// pop-ups; the screens it does not make come back as nullptr (the core then
// shows nothing and logs it).
#pragma once

#include <memory>

#include "channel/store/ZELTStoreViewFactory.h"
#include "channel/store/ZELTVoucherViewInterface.h"

class ZELTStoreScreenFactory : public ZELTStoreViewFactory {
 public:
  ZELTStoreScreenFactory();

  // The maker of the activity hall's voucher tab, used by the halls made
  // from now on. The factory installs the store layer's own at construction;
  // tests install a recording one (channel/store/testing/ZELTVoucherViewRecorder.h).
  void setVoucherViewMaker(ZELTVoucherViewMaker maker) { voucherViewMaker_ = std::move(maker); }
  const ZELTVoucherViewMaker& voucherViewMaker() const { return voucherViewMaker_; }

  std::shared_ptr<ZELTTimePopViewInterface> makeTimePopView() override;
  // ZELTGMShopView, or ZELTVerticalGMShopView in portrait, with a voucher tab
  // from the installed maker.
  std::shared_ptr<ZELTGMShopViewInterface> makeGMShopView(ZELTStoreLayout layout) override;
  std::shared_ptr<ZELTLevelPopViewInterface> makeLevelPopView() override;
  // The start-up notice (VORNNoticeView).
  std::shared_ptr<VORNNoticeViewInterface> makeNoticeView() override;
  // The "resource store not open" pop-up (ZELTNotOpenView).
  std::shared_ptr<ZELTNotOpenViewInterface> makeNotOpenView() override;
  // ZELTLuckyPlayerView, or ZELTVerticalLuckyPlayerView in portrait.
  std::shared_ptr<ZELTLuckyPlayerViewInterface> makeLuckyPlayerView(
      ZELTStoreLayout layout) override;
  // ZELTResourceHallView, or ZELTVerResourceHallView in portrait.
  std::shared_ptr<ZELTResourceHallViewInterface> makeResourceHallView(
      ZELTStoreLayout layout) override;

 private:
  ZELTVoucherViewMaker voucherViewMaker_;
};
