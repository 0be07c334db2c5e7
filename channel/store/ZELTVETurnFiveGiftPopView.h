// ZELTVETurnFiveGiftPopView: the portrait twin of the five-prize pop-up.
#pragma once

#include "channel/store/ZELTTurnFiveGiftPopView.h"

// Runs the five-prize pop-up with the portrait metrics; it has its own make() because the
// inherited one would create the landscape class, and build() reads the metrics already chosen.
class ZELTVETurnFiveGiftPopView : public ZELTTurnFiveGiftPopView {
 public:
  static std::shared_ptr<ZELTVETurnFiveGiftPopView> make() {
    auto pop = std::make_shared<ZELTVETurnFiveGiftPopView>();
    pop->build();
    return pop;
  }
  ZELTVETurnFiveGiftPopView() : ZELTTurnFiveGiftPopView(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVETurnFiveGiftPopView"; }
};
