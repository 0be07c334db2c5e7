// ZELTVerticalLuckyPlayerView: the portrait twin of the gift pop-up.
#pragma once

#include "channel/store/ZELTLuckyPlayerView.h"

// Runs the inherited gift pop-up with the portrait layout; make() creates this class and calls
// build() before handing it out, as the constructor only passes the layout on.
class ZELTVerticalLuckyPlayerView : public ZELTLuckyPlayerView {
 public:
  static std::shared_ptr<ZELTVerticalLuckyPlayerView> make() {
    auto pop = std::make_shared<ZELTVerticalLuckyPlayerView>();
    pop->build();
    return pop;
  }
  ZELTVerticalLuckyPlayerView() : ZELTLuckyPlayerView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerticalLuckyPlayerView"; }
};
