// MVGiftVC: the gift-code list, the third segment of the welfare tab
// (scene "MVGiftVC" of the storyboard "MVSuTabBarVC"): the packs of the
// selected type ("Sdkdetail/card" with "lx" = the type button's tag − 10),
// reloaded on every type change and after every successful claim. The
// reply is the bare array of packs: one that is not an array is an empty
// list, elements that are no dictionaries are left out (and those past
// MVBaseResponse::kShownRowCount), and a reply is shown only while its
// "lx" is still the selected type (a slower reply of a type left since
// would replace the new type's packs). The list's height is rows × 120. A
// failure toasts "服务器错误" and keeps the list. An empty list shows
// "暂无数据", and a failure over an empty list "服务器错误", as a text that
// stays (MVListLoadFailedView).
// Registered with os/runtime as "MVGiftVC". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

class MVGiftVC : public os::ui::ViewController,
                 public os::ui::TableViewDataSource,
                 public os::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 120;
  static constexpr const char* kSelectedColor = "6137E7";

  std::weak_ptr<os::ui::View> giftView, btnsView;
  std::weak_ptr<os::ui::Button> oneBtn;
  std::weak_ptr<os::ui::TableView> tableView;
  std::weak_ptr<os::ui::LayoutConstraint> tableViewH;

  std::shared_ptr<os::ui::Button> nowBtn() const { return nowBtn_.lock(); }
  const os::Value& dataSource() const { return dataSource_; }
  // The type sent for the selected button (its tag − 10).
  long selectedType() const;

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void loadData();
  // What loadData does with the reply of the type.
  void takeReply(long type, const os::Value& reply);
  void doBtnClick(os::ui::Button& button);

  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource_.count());
  }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVGiftVC"; }

 private:
  std::weak_ptr<os::ui::Button> nowBtn_;
  os::Value dataSource_ = os::Value::array();
};
