// ZELTVerticalTimeStoreView: the portrait twin of the time store tab.
#pragma once

#include "channel/store/ZELTTimeStoreView.h"

// Runs the inherited time store tab with the portrait layout, which the constructor fixes before
// make() calls build(), so the tab is built for portrait from the start.
class ZELTVerticalTimeStoreView : public ZELTTimeStoreView {
 public:
  static std::shared_ptr<ZELTVerticalTimeStoreView> make() {
    auto tab = std::make_shared<ZELTVerticalTimeStoreView>();
    tab->build();
    return tab;
  }
  ZELTVerticalTimeStoreView() : ZELTTimeStoreView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerticalTimeStoreView"; }
};
