// MVSuWelfareVC: the welfare tab, a segment container (MVSegmentContainerVC)
// of "福利" (scene "MVWelfareVC"), "活动" (a new MVActivityVC), "礼包"
// (scene "MVGiftVC") and "开服" (scene "MVServerVC"), the bar as wide as
// the view less 64. Main queue only.
#pragma once

#include "platform/usercenter/MVSegmentContainerVC.h"

class MVSuWelfareVC : public MVSegmentContainerVC {
 public:
  std::string className() const override { return "MVSuWelfareVC"; }

 protected:
  std::string containerTitle() const override { return "福利"; }
  std::vector<Segment> segments() const override;
  double barWidth(double viewWidth) const override { return viewWidth - 64; }
};
