#include "platform/usercenter/MVSuStrategyVC.h"

#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyVC.h"

std::vector<MVSegmentContainerVC::Segment> MVSuStrategyVC::segments() const {
  return {{"攻略", [] { return std::make_shared<MVStrategyVC>(); }},
          {"评论", [] { return std::make_shared<MVPingVC>(); }}};
}
