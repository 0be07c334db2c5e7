// MVStrategyVC: the guide list, the first segment of the guides tab: a
// paged list of "Sdkdetail/gonglue" (MVListPaging, "lists", "now_page" and
// "total_page" at the top, raw rows) with rows 243 high and no pull-down
// header; the first page is loaded at set-up only. The rest is
// MVLinkListVC's. Main queue only.
#pragma once

#include "platform/usercenter/MVLinkListVC.h"
#include "platform/usercenter/MVStrategyCell.h"

class MVStrategyVC : public MVLinkListVC<MVStrategyCell> {
 public:
  static constexpr const char* kEmptyText = "此游戏暂无攻略，敬请期待哦~";
  static constexpr double kRowHeight = 243;

  MVStrategyVC();

  std::string className() const override { return "MVStrategyVC"; }
};
