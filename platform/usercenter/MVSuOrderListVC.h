// MVSuOrderListVC: what the two bookings pages share: a paged list
// (MVListPaging, "lists", "now_page" and "total_page" at the top, rows
// mapped to MVSuOrderModel) of the path, without a pull-down header, the
// first page loaded at set-up; rows of 90 (MVSuOrderCell); the table from
// 88 (64 without a bottom safe-area inset) to the bottom; a tap opens the
// game-box page (ShareVale iosWapBoxUrl) with the system, nothing without
// one. Main queue only.
#pragma once

#include <string>

#include "platform/usercenter/MVPagedListVC.h"

class MVSuOrderListVC : public MVPagedListVC {
 public:
  static constexpr double kRowHeight = 90;

  MVSuOrderListVC(std::string path, std::string title);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

 private:
  std::string title_;
};
