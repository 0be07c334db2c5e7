// ZELTVerResourceHallView: the portrait twin of the resource hall: tabs in a
// row under the logo, the goods in a scrolling two-column grid with their
// rules below, and the turntables' rules at the bottom of the screen.
#pragma once

#include "channel/store/ZELTResourceHallView.h"

class ZELTVerResourceHallView : public ZELTResourceHallView {
 public:
  static std::shared_ptr<ZELTVerResourceHallView> make() {
    auto hall = std::make_shared<ZELTVerResourceHallView>();
    hall->build();
    return hall;
  }
  ZELTVerResourceHallView() : ZELTResourceHallView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerResourceHallView"; }
};
