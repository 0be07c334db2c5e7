// MVPingTwoVC: one review in full (the header MVPingTwoHead, as high as
// the model's headH) above its replies, and the comment bar to answer it.
//
//   list    a paged list of "Sdkcomments/listscomments" for the review
//           ("comments_id"; MVListPaging, "lists", "now_page", "total_page"
//           in "c", rows mapped to MVPingModel, the first page tests "a"
//           and toasts a refusal's "b"); no pull-down header: the first
//           page loads at set-up only. A tap on a reply does nothing.
//   layout  at every appearance: the bar at the bottom, 34 pt higher on a
//           system of 11 or later whose key window has a bottom safe-area
//           inset; the table from 88 (with the inset) or 64 down to the
//           bar, the header as its header view.
//   answer  plainText, clearText, then "Sdkcomments/commit" with "content"
//           and "pid" (the review's Id); the reply's "b" (or "服务器错误")
//           is toasted; the replies are not reloaded.
// headModel is the review list's own model object: a like here shows on
// the list's row when it is configured again. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/input/MVInputView.h"
#include "platform/usercenter/MVPagedListVC.h"
#include "platform/usercenter/MVPingModel.h"
#include "platform/usercenter/MVPingTwoHead.h"

class MVPingTwoVC : public MVPagedListVC, public MVInputViewDelegate {
 public:
  static constexpr double kInsetBarLift = 34;

  std::shared_ptr<MVPingModel> headModel;

  MVPingTwoVC();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Made on first use.
  const std::shared_ptr<MVPingTwoHead>& headView();
  const std::shared_ptr<MVInputView>& inputView();

  void doCommitWithText(const std::string& text);

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  // MVInputViewDelegate.
  void inputViewDidClickSendButton(MVInputView& inputView) override;

  std::string className() const override { return "MVPingTwoVC"; }

 private:
  std::shared_ptr<MVPingTwoHead> headView_;
  std::shared_ptr<MVInputView> inputView_;
};
