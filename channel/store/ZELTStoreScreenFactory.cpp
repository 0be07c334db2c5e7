/*
 * Creates the store's screens and hands them out by interface, so callers need not know the
 * concrete classes. Screens with two layouts are chosen by the layout argument, and the others
 * have a single class. The one piece of state is the voucher maker, which is set at construction,
 * can be replaced later and is passed on to the activity halls.
 */
#include "channel/store/ZELTStoreScreenFactory.h"

#include "channel/store/VORNNoticeView.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTNotOpenView.h"
#include "channel/store/ZELTResourceHallView.h"
#include "channel/store/ZELTTimePopView.h"
#include "channel/store/ZELTVerResourceHallView.h"
#include "channel/store/ZELTVerticalGMShopView.h"
#include "channel/store/ZELTVerticalLuckyPlayerView.h"
#include "channel/store/ZELTVoucherView.h"

// The halls' voucher tab is the store layer's own.
ZELTStoreScreenFactory::ZELTStoreScreenFactory()
    : voucherViewMaker_(
          []() -> std::shared_ptr<ZELTVoucherViewInterface> { return ZELTVoucherView::make(); }) {}

std::shared_ptr<ZELTTimePopViewInterface> ZELTStoreScreenFactory::makeTimePopView() {
  return ZELTTimePopView::make();
}

std::shared_ptr<ZELTLevelPopViewInterface> ZELTStoreScreenFactory::makeLevelPopView() {
  return ZELTLevelPopView::make();
}

// The maker is read at the moment of this call, so replacing it affects halls made afterwards.
// Both layouts must get the same maker, or the voucher tab would differ with the orientation.
std::shared_ptr<ZELTGMShopViewInterface> ZELTStoreScreenFactory::makeGMShopView(
    ZELTStoreLayout layout) {
  if (layout == ZELTStoreLayout::Portrait) return ZELTVerticalGMShopView::make(voucherViewMaker_);
  return ZELTGMShopView::make(voucherViewMaker_);
}

// Portrait is the only value tested; any other layout falls through to ZELTResourceHallView.
// Neither hall takes the voucher maker.
std::shared_ptr<ZELTResourceHallViewInterface> ZELTStoreScreenFactory::makeResourceHallView(
    ZELTStoreLayout layout) {
  if (layout == ZELTStoreLayout::Portrait) return ZELTVerResourceHallView::make();
  return ZELTResourceHallView::make();
}

std::shared_ptr<VORNNoticeViewInterface> ZELTStoreScreenFactory::makeNoticeView() {
  return VORNNoticeView::make();
}

std::shared_ptr<ZELTNotOpenViewInterface> ZELTStoreScreenFactory::makeNotOpenView() {
  return ZELTNotOpenView::make();
}

std::shared_ptr<ZELTLuckyPlayerViewInterface> ZELTStoreScreenFactory::makeLuckyPlayerView(
    ZELTStoreLayout layout) {
  if (layout == ZELTStoreLayout::Portrait) return ZELTVerticalLuckyPlayerView::make();
  return ZELTLuckyPlayerView::make();
}
