// MVPingVC: the review list, the second segment of the guides tab.
//
//   banner   picView, 44 high at the top: "mv_tab_ping_topPic.png"; a tap
//            opens the review rules ("评论规则", "Agreement/yz").
//   caption  topView under it: "游戏点评" and the sort menu ("按时间" px 0,
//            "按热度" px 1; 1 at first, the menu titled "按热度"); a choice,
//            the shown one too, loads the first page with its px.
//   list     a paged list of "Sdkcomments/get" (MVListPaging, "lists",
//            "now_page", "total_page" in "c", rows mapped to MVPingModel,
//            the first page tests "a" and toasts a refusal's "b"), every
//            request with the chosen px; pull-down header on, automatic row
//            heights. A refused first page also ends a running pull-down;
//            the rows stay. A row pushes MVPingTwoVC with its own model.
//   bar      the comment bar (MVInputView) at the bottom; the page lays the
//            bar, banner, caption and table out at every appearance. Send:
//            plainText, logged as "输出 = <text>", clearText, then the text
//            is posted to "Sdkcomments/commit" ("content"); the reply's "b"
//            (or "服务器错误") is toasted, the list is not reloaded.
// Main queue only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/ImageView.h"
#include "platform/ui/MVDropdownMenu.h"
#include "platform/ui/input/MVInputView.h"
#include "platform/usercenter/MVPagedListVC.h"

class MVPingVC : public MVPagedListVC,
                 public MVInputViewDelegate,
                 public MVDropdownMenuDataSource,
                 public MVDropdownMenuDelegate {
 public:
  static constexpr const char* kRulesPath = "Agreement/yz";
  static constexpr double kBannerHeight = 44;
  static constexpr double kCaptionHeight = 30;
  static constexpr double kMenuWidth = 80;
  static constexpr double kOptionHeight = 30;

  MVPingVC();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Made on first use.
  const std::shared_ptr<MVInputView>& inputView();
  const std::shared_ptr<os::ui::ImageView>& picView();
  const std::shared_ptr<os::ui::View>& topView();
  const std::shared_ptr<MVDropdownMenu>& menu();
  const std::vector<std::string>& menuArr() const { return menuArr_; }
  long flag() const { return flag_; }

  void goToRoleVC();
  void doCommitWithText(const std::string& text);

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  // MVDropdownMenuDataSource / MVDropdownMenuDelegate.
  unsigned long numberOfOptionsInDropdownMenu(MVDropdownMenu& menu) override;
  double dropdownMenu_heightForOptionAtIndex(MVDropdownMenu& menu, unsigned long index) override;
  std::string dropdownMenu_titleForOptionAtIndex(MVDropdownMenu& menu,
                                                 unsigned long index) override;
  void dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu& menu, unsigned long index,
                                           const std::string& optionTitle) override;
  // MVInputViewDelegate.
  void inputViewDidClickSendButton(MVInputView& inputView) override;

  std::string className() const override { return "MVPingVC"; }

 private:
  std::shared_ptr<MVInputView> inputView_;
  std::shared_ptr<os::ui::ImageView> picView_;
  std::shared_ptr<os::ui::View> topView_;
  std::shared_ptr<MVDropdownMenu> menu_;
  std::vector<std::string> menuArr_;
  long flag_ = 1;
};
