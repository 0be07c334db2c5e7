// MVActivityVC: the activity list, the second segment of the welfare tab:
// a paged list of "Sdkdetail/gameActivity" (MVListPaging, "lists",
// "now_page" and "total_page" at the top, raw rows) with rows of their own
// height and a pull-down header; the first page is loaded directly at
// set-up. The rest is MVLinkListVC's. Main queue only.
#pragma once

#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVLinkListVC.h"

class MVActivityVC : public MVLinkListVC<MVActivityCell> {
 public:
  static constexpr const char* kEmptyText = "此游戏暂无活动，敬请期待哦~";

  MVActivityVC();

  std::string className() const override { return "MVActivityVC"; }
};
