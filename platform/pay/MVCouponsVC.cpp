/*
 * Shows the coupons for an amount in a table and hands the picked one back to the presenter.
 * viewDidLoad sets up the table, the first viewWillAppear sends the request, and the reply fills
 * dataSource_, from which the table callbacks build their cells. A pick travels from the cell's
 * block to the picker's couponsBlock and ends with the dismissal. money and couponsBlock are the
 * presenter's to set, and money has to be there before the first appearance because the request
 * reads it then.
 */
#include "platform/pay/MVCouponsVC.h"

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Nib.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/ROZWindowManager.h"

OS_RUNTIME_REGISTER(MVCouponsVC) {
  os::runtime::ClassBuilder<MVCouponsVC>("MVCouponsVC", "UIViewController")
      .property("money", &MVCouponsVC::money)
      .property("couponsView", &MVCouponsVC::couponsView)
      .property("tableView", &MVCouponsVC::tableView)
      .property("left", &MVCouponsVC::left)
      .method("doCancel:", [](MVCouponsVC& c) { c.doCancel(); })
      .method("goToGameBox", [](MVCouponsVC& c) { c.goToGameBox(); });
}

void MVCouponsVC::viewDidLoad() {
  ViewController::viewDidLoad();
  // A table supplied through the outlet is kept; otherwise one is made here, and either way it
  // goes into couponsView when that exists.
  if (!tableView) tableView = std::make_shared<os::ui::TableView>();
  if (auto container = couponsView.lock()) container->addSubview(tableView);
  const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
  const bool notched = screen.size.width > screen.size.height && ROZWindowManager::hasBottomInset();
  if (auto c = left.lock()) c->setConstant(notched ? 40 : 10);
  auto self = std::static_pointer_cast<MVCouponsVC>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
  tableView->setRowHeight(100);
  if (auto nib = os::ui::Nib::nibWithNibName("MVCouponsCell", NSString_URLEncode::getSdkBundle())) {
    tableView->registerNib(nib->viewFactory(), MVCouponsCell::kReuseIdentifier);
  }
  // The extra 50 points at the bottom let the last row scroll clear of the lower edge; the other
  // three insets keep their values.
  os::ui::EdgeInsets inset = tableView->contentInset();
  inset.bottom = 50;
  tableView->setContentInset(inset);
}

void MVCouponsVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Coming back to the screen must not load again, since loadData appends to dataSource_ and would
  // list the coupons twice.
  if (loaded_) return;
  loaded_ = true;
  loadData();
}

void MVCouponsVC::loadData() {
  std::weak_ptr<MVCouponsVC> weak = std::static_pointer_cast<MVCouponsVC>(shared_from_this());
  NSObject_MVPayAPI::getCouponsWithMoney(
      *this, os::Value(money),
      [weak](std::vector<std::shared_ptr<MVCouponsModel>> models) {
        auto self = weak.lock();
        if (!self) return;
        for (auto& model : models) self->dataSource_.push_back(std::move(model));
        // The table is reloaded before the empty-list text is decided, so both follow the same
        // dataSource_.
        if (self->tableView) self->tableView->reloadData();
        if (self->dataSource_.empty()) {
          MVListLoadFailedView::loadEnded(self->listArea(), MVListLoadFailedView::kEmptyListText,
                                          true);
        } else {
          MVListLoadFailedView::rowsTaken(self->listArea());
        }
      },
      [weak](const os::Value& message) {
        // The list stays empty; the player reads why, and the text stays.
        auto self = weak.lock();
        if (!self) return;
        ROZMessage::showMessage(message, self->view());
        MVListLoadFailedView::loadEnded(self->listArea(), os::describe(message),
                                        self->dataSource_.empty());
      });
}

os::ui::View& MVCouponsVC::listArea() {
  auto container = couponsView.lock();
  return container ? *container : *view();
}

void MVCouponsVC::doCancel() { os::ui::dismissViewControllerAnimated(*this, true); }

void MVCouponsVC::goToGameBox() {
  openGameBox();
  os::ui::dismissViewControllerAnimated(*this, true);
}

void MVCouponsVC::openGameBox() { MVGameBox::open(); }

long MVCouponsVC::tableView_numberOfRowsInSection(os::ui::TableView&, long) {
  return static_cast<long>(dataSource_.size());
}

os::ui::TableViewCellPtr MVCouponsVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<MVCouponsCell>(
      table.dequeueReusableCellWithIdentifier(MVCouponsCell::kReuseIdentifier, path));
  if (!cell) return std::make_shared<os::ui::TableViewCell>();
  const auto row = static_cast<std::size_t>(path.row());
  // A row beyond the data gets a null model rather than an out-of-range read.
  cell->setModel(row < dataSource_.size() ? dataSource_[row] : nullptr);
  std::weak_ptr<MVCouponsVC> weak = std::static_pointer_cast<MVCouponsVC>(shared_from_this());
  // Cells are reused, so the block is set anew whenever one is handed out. It holds the picker
  // weakly because the picker owns the table and, through it, the cells.
  cell->couponsBlock = [weak](const std::shared_ptr<MVCouponsModel>& model) {
    auto self = weak.lock();
    if (!self || !self->couponsBlock) return;
    Block block = self->couponsBlock;
    block(model);
    os::ui::dismissViewControllerAnimated(*self, true);
  };
  return cell;
}
