/*
 * Supplies the four pages of the welfare tab as title and factory pairs, in bar order; a factory
 * makes its controller when the container calls it.
 */
#include "platform/usercenter/MVSuWelfareVC.h"

#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"

std::vector<MVSegmentContainerVC::Segment> MVSuWelfareVC::segments() const {
  return {{"福利", [] { return MVUserCentreScenes::instantiate("MVWelfareVC"); }},
          {"活动", [] { return std::make_shared<MVActivityVC>(); }},
          {"礼包", [] { return MVUserCentreScenes::instantiate("MVGiftVC"); }},
          {"开服", [] { return MVUserCentreScenes::instantiate("MVServerVC"); }}};
}
