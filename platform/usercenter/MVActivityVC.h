// MVActivityVC: the activity list, the second segment of the welfare tab:
// a paged list of "Sdkdetail/gameActivity" (MVListPaging, "lists",
// "now_page" and "total_page" at the top, raw rows) with a pull-down
// header; the first page is loaded directly at set-up. A first page that
// leaves the list empty shows the empty-list view (tempView) centred on
// the table; one with rows removes it. A tap opens the row's "openurl" in
// an untitled web page. Main queue only.
#pragma once

#include "platform/usercenter/MVPagedListVC.h"

class MVActivityVC : public MVPagedListVC {
 public:
  static constexpr const char* kEmptyText = "此游戏暂无活动，敬请期待哦~";

  MVActivityVC();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // The empty-list view, made on first use.
  std::shared_ptr<os::ui::View> tempView();
  void setTempView(std::shared_ptr<os::ui::View> view) { tempView_ = std::move(view); }

  void pagingDidTakeFirstPage(const os::Value& reply) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVActivityVC"; }

 private:
  std::shared_ptr<os::ui::View> tempView_;
};
