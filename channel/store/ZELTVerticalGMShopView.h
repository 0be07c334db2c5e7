// ZELTVerticalGMShopView: the portrait twin of the activity hall.
#pragma once

#include "channel/store/ZELTGMShopView.h"

// Runs the activity hall with the portrait layout; make() passes the voucher maker on to build(),
// an empty one by default, and hands out the hall only once built.
class ZELTVerticalGMShopView : public ZELTGMShopView {
 public:
  static std::shared_ptr<ZELTVerticalGMShopView> make(
      const ZELTVoucherViewMaker& voucherMaker = {}) {
    auto hall = std::make_shared<ZELTVerticalGMShopView>();
    hall->build(voucherMaker);
    return hall;
  }
  ZELTVerticalGMShopView() : ZELTGMShopView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerticalGMShopView"; }
};
