// MVStrategyVC: the guide list, the first segment of the guides tab: a
// paged list of "Sdkdetail/gonglue" (MVListPaging, "lists", "now_page" and
// "total_page" at the top, raw rows) with rows 243 high and no pull-down
// header; the first page is loaded at set-up only. A first page that leaves
// the list empty shows the empty-state view (tempView) centred on the
// table; one with rows removes it. A tap opens the row's "openurl" in an
// untitled web page. Main queue only.
#pragma once

#include "platform/usercenter/MVPagedListVC.h"

class MVStrategyVC : public MVPagedListVC {
 public:
  static constexpr const char* kEmptyText = "此游戏暂无攻略，敬请期待哦~";
  static constexpr double kRowHeight = 243;

  MVStrategyVC();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // The empty-state view, made on first use.
  std::shared_ptr<os::ui::View> tempView();
  void setTempView(std::shared_ptr<os::ui::View> view) { tempView_ = std::move(view); }

  void pagingDidTakeFirstPage(const os::Value& reply) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVStrategyVC"; }

 private:
  std::shared_ptr<os::ui::View> tempView_;
};
