// MVSuBillVC: the ledger of one balance (scene "MVSuBillVC" of the
// storyboard "MVSuTabBarVC", pushed by the Mine page): platform currency
// (isPtb, checked first), star coins (isStars) or vouchers (neither). Two
// type buttons in bgView switch between income (oneBtn, selected at
// start) and spending, each its own path:
//
//   balance     title        income path / filters                 spending path / filters
//   平台币      平台币明细   Userexpand/getptblog / none            Userexpand/payptblog / none
//   代金券      代金券明细   Sdkhome/getdjqlog / 后台代充, 金币兑换,  Sdkhome/paydjqlog / 游戏充值,
//   代理撤回
//                            渠道代充
//   星币        星币明细     Sdkhome/getstarcoinlog / 后台发放,     Sdkhome/paystarcoinlog / none
//   (hidden)
//                            金币兑换
//
// The filter dropdown (menu, 100 × 30 at the left of bgView) is placed only
// for a balance with income filters; filter i sends "screen" i + 1, a type
// change "screen" 1, the load "screen" 0. The list is paged ("c"."lists",
// "now_page", "total_page"): the first page tests "a" (a refusal toasts
// "b" and keeps the list), next pages do not. An entry's sign follows the
// ledger its reply came from: "+" for income, "-" for spending, whatever
// type is selected when it is drawn. The underline sits under nowBtn at
// every layout. Registered with os/runtime as "MVSuBillVC". Main queue
// only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "platform/ui/MVDropdownMenu.h"
#include "platform/usercenter/MVPagedListVC.h"

class MVSuBillVC : public MVPagedListVC,
                   public MVDropdownMenuDataSource,
                   public MVDropdownMenuDelegate {
 public:
  static constexpr double kRowHeight = 45;
  static constexpr double kOptionHeight = 30;

  bool isPtb = false;
  bool isStars = false;
  std::weak_ptr<os::ui::View> bgView, indicator;
  std::weak_ptr<os::ui::Button> oneBtn;
  std::weak_ptr<os::ui::Label> showL;

  MVSuBillVC();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;
  void doTypeBtnClick(os::ui::Button& button);

  // Made on first use (see the header of the class).
  std::shared_ptr<MVDropdownMenu> menu();
  std::shared_ptr<os::ui::Button> nowBtn() const { return nowBtn_.lock(); }
  const std::vector<std::string>& menuArr() const { return menuArr_; }
  const std::string& url() const { return url_; }
  long flag() const { return flag_; }

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;

  // --- the dropdown's data source and delegate ----------------------------------
  unsigned long numberOfOptionsInDropdownMenu(MVDropdownMenu&) override { return menuArr_.size(); }
  double dropdownMenu_heightForOptionAtIndex(MVDropdownMenu&, unsigned long) override {
    return kOptionHeight;
  }
  std::string dropdownMenu_titleForOptionAtIndex(MVDropdownMenu&, unsigned long index) override;
  void dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu&, unsigned long index,
                                           const std::string& optionTitle) override;

  // The rows came from pages of a path: their sign.
  void pagingDidAddRows(const std::string& path, std::size_t from) override;

  std::string className() const override { return "MVSuBillVC"; }

 private:
  enum class Balance { PlatformCurrency, Vouchers, StarCoins };
  Balance balance() const;
  // The request body of the current path and filter.
  void takeRequest();

  std::shared_ptr<MVDropdownMenu> menu_;
  std::weak_ptr<os::ui::Button> nowBtn_;
  std::vector<std::string> menuArr_;
  std::string url_;
  long flag_ = 0;
  // The path whose reply brought each row.
  std::vector<std::string> rowPaths_;
};
