// MVSuMyCouponVC: "我的抵扣券", the player's vouchers of one status
// ("Sdkhome/mycoupon", "lists", "now_page" and "total_page" at the top;
// "a" is not read), pushed by the claim centre. A bar of two tabs below
// the navigation bar (at 64, or 88 with a bottom safe-area inset; 45 high)
// chooses the status: "可用" (tag 10, status "1", selected at start) and
// "不可用" (tag 11, status "0"). The selected tab is disabled (its
// "#4958A7" title) in 16 pt, the other in 15 pt "#959697"; a change
// animates fonts and the underline over 0.25 s and requests page 1 of the
// other status; the selected tab sends nothing. The first page is loaded
// at set-up, without a pull-down header; further pages come through the
// footer. Rows are 100 high (MVSuMyCouponCell) and do nothing when
// tapped. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "platform/usercenter/MVPagedListVC.h"

class MVSuMyCouponVC : public MVPagedListVC {
 public:
  static constexpr double kRowHeight = 100;
  static constexpr double kBarHeight = 45;
  static constexpr double kSwitchDuration = 0.25;
  static constexpr long kFirstTabTag = 10;

  MVSuMyCouponVC();

  void viewDidLoad() override;
  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;

  // Made on first use: the bar of the two tabs with the underline.
  std::shared_ptr<os::ui::View> topView();
  std::shared_ptr<os::ui::View> indicator() const { return indicator_.lock(); }
  std::shared_ptr<os::ui::Button> nowBtn() const { return nowBtn_.lock(); }
  const std::string& status() const { return status_; }
  void btnClick(os::ui::Button& button);

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVSuMyCouponVC"; }

 private:
  // The request body of the status for a page.
  void takeStatus();

  std::shared_ptr<os::ui::View> topView_;
  std::weak_ptr<os::ui::View> indicator_;
  std::weak_ptr<os::ui::Button> nowBtn_;
  std::string status_ = "1";
};
