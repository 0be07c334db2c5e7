// ZELTVerLevelstoreView: the portrait twin of the level store tab.
#pragma once

#include "channel/store/ZELTLevelstoreView.h"

class ZELTVerLevelstoreView : public ZELTLevelstoreView {
 public:
  static std::shared_ptr<ZELTVerLevelstoreView> make() {
    auto tab = std::make_shared<ZELTVerLevelstoreView>();
    tab->build();
    return tab;
  }
  ZELTVerLevelstoreView() : ZELTLevelstoreView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerLevelstoreView"; }
};
