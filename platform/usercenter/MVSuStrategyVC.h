// MVSuStrategyVC: the guides tab, a segment container (MVSegmentContainerVC)
// of "攻略" (a new MVStrategyVC) and "评论" (a new MVPingVC), the bar 240 pt
// wide on every screen. Main queue only.
#pragma once

#include "platform/usercenter/MVSegmentContainerVC.h"

class MVSuStrategyVC : public MVSegmentContainerVC {
 public:
  static constexpr double kBarWidth = 240;

  std::string className() const override { return "MVSuStrategyVC"; }

 protected:
  std::string containerTitle() const override { return "攻略"; }
  std::vector<Segment> segments() const override;
  double barWidth(double) const override { return kBarWidth; }
};
