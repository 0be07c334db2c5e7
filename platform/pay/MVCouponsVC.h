// MVCouponsVC: the coupon picker the cashier presents over itself for the
// order's money. It lists the coupons "pay/getcoupons" answers for the
// money ("mm"), one MVCouponsCell each; picking one calls couponsBlock with
// it and then dismisses the picker (without couponsBlock a pick does
// nothing). Cancel dismisses; the game-box button opens the session's
// game-box address and dismisses. A refused or failed list stays empty and
// its message is toasted over the picker; the text stays over the list
// area after the toast fades, and an answer without coupons shows
// "暂无数据" there (MVListLoadFailedView).
//
// The scene "MVCouponsVC" of the storyboard "MVNewPayVC". Registered with
// os/runtime as "MVCouponsVC". Main queue only; the reply holds the picker
// weakly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/LayoutConstraint.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/pay/MVCouponsModel.h"

class MVCouponsVC : public os::ui::ViewController,
                    public os::ui::TableViewDataSource,
                    public os::ui::TableViewDelegate {
 public:
  using Block = std::function<void(const std::shared_ptr<MVCouponsModel>& model)>;

  std::string money;
  Block couponsBlock;
  std::weak_ptr<os::ui::View> couponsView;
  std::shared_ptr<os::ui::TableView> tableView;
  std::weak_ptr<os::ui::LayoutConstraint> left;

  std::vector<std::shared_ptr<MVCouponsModel>>& dataSource() { return dataSource_; }

  void viewDidLoad() override;
  // The first appearance loads the list: a scene installs the view when the
  // controller is made, before the presenter has set money.
  void viewWillAppear(bool animated) override;
  void loadData();
  void doCancel();
  void goToGameBox();
  // Opens the session's game-box address (iosWapBoxUrl) outside the
  // application, when it is an http or https address with a host; any other
  // (another application's scheme, this application's own, a file) is
  // logged and ignored. The cashier's result panel uses it too.
  static void openGameBox();
  bool shouldAutorotate() const override { return false; }

  long tableView_numberOfRowsInSection(os::ui::TableView&, long section) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& path) override;

  std::string className() const override { return "MVCouponsVC"; }

 private:
  // The view the list lies in (couponsView; the page's view without it).
  os::ui::View& listArea();

  std::vector<std::shared_ptr<MVCouponsModel>> dataSource_;
  bool loaded_ = false;
};
