// MVWelfareVC: the welfare page, the first segment of the welfare tab
// (scene "MVWelfareVC" of the storyboard "MVSuTabBarVC"): from one
// "Sdkdetail/fuli" request, the rebate text with a button to the
// customer-service tab (index 4), the VIP table (header row "等级"/"充值"
// first; four or more rows start unfolded, the fold button switching
// between all rows and 176) and the welfare text (four or more lines start
// folded to three, the fold button switching to the whole text).
//
//   "a" 1   fills the boxes; another "a" toasts "b"; a failure toasts
//           "服务器错误" (both in the page's view). While the page has had
//           no answer, that text stays over it after the toast fades
//           (MVListLoadFailedView).
// The scene has no layout engine: the boxes are stacked again from their
// contents at each layout (stackBoxes). Registered with os/runtime as
// "MVWelfareVC". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/ui/MVShowLabel.h"

class MVWelfareVC : public os::ui::ViewController,
                    public os::ui::TableViewDataSource,
                    public os::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr double kFoldedTableHeight = 176;
  static constexpr int kFoldedLines = 3;

  std::weak_ptr<os::ui::ScrollView> scrollView;
  std::weak_ptr<os::ui::View> fanliView, vipView, fuliView;
  std::weak_ptr<os::ui::Label> fanliL;
  std::weak_ptr<os::ui::Button> fanliBtn, vipBtn, fuliBtn;
  std::weak_ptr<os::ui::TableView> tableView;
  std::weak_ptr<os::ui::LayoutConstraint> tableViewH, tableViewBottom, fuliH, fuliBottom;
  std::weak_ptr<MVShowLabel> fuliL;

  // The VIP rows, header row first (empty until a reply).
  const os::Value& dataSource() const { return dataSource_; }

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void loadData();
  // What loadData does with a reply.
  void takeReply(const os::Value& reply);
  // A load that ended without an answer (a refusal's text or the failure
  // text): the toast, and the text that stays while the page is empty.
  void loadEnded(const os::Value& text);
  // Actions.
  void doFanliBtnClick();
  void showFuliOrClose(os::ui::Button& button);
  void doVipBtnClick(os::ui::Button& button);
  // The height of three lines of the welfare text's font, rounded up.
  double foldedTextHeight() const;

  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource_.count());
  }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVWelfareVC"; }

 private:
  void stackBoxes();

  os::Value dataSource_ = os::Value::array();
};
