/*
 * Lists gift packs of the type picked in a row of buttons. The first load, a change of button and
 * a cell's doRefrsh all go through loadData, and a successful reply goes on to takeReply, which
 * replaces the rows, sizes the table and reloads it. The selected button is the shared state: it
 * gives the type to request and decides whether a reply still matters.
 */
#include "platform/usercenter/MVGiftVC.h"

#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVGiftVC) {
  using C = MVGiftVC;
  os::runtime::ClassBuilder<C>("MVGiftVC", "UIViewController")
      .property("giftView", &C::giftView)
      .property("btnsView", &C::btnsView)
      .property("oneBtn", &C::oneBtn)
      .property("tableView", &C::tableView)
      .property("tableViewH", &C::tableViewH)
      .method("doBtnClick:", [](C& c, const os::runtime::Arguments& args) {
        // A call without an argument, or with one that is not a button, is ignored.
        auto sender = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
        if (sender) c.doBtnClick(*sender);
      });
}

namespace {

using mvuc::orEmpty;

}  // namespace

// The type is the button's tag less 10, so tag 11 gives 1. With no live button the result is -10,
// as if the tag were 0.
long MVGiftVC::selectedType() const {
  auto button = nowBtn_.lock();
  return button ? button->tag() - 10 : -10;
}

void MVGiftVC::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::clearColor());
  // Must come before loadData, which reads the type from this button.
  nowBtn_ = oneBtn;
  if (auto table = tableView.lock()) {
    auto self = std::dynamic_pointer_cast<MVGiftVC>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
    table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
    table->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
    MVUserCentreScenes::registerCellNib(*table, MVGiftCell::kReuseIdentifier);
    table->setRowHeight(kRowHeight);
  }
  loadData();
}

void MVGiftVC::viewWillLayoutSubviews() {
  ViewController::viewWillLayoutSubviews();
  if (auto box = giftView.lock()) setShadowWithRadius(*box, 10);
}

void MVGiftVC::loadData() {
  auto& store = ShareVale::sharedInstance();
  // Fixed at sending and captured by both callbacks, so each reply can be matched with the
  // selection at its arrival.
  const long type = selectedType();
  os::Value body = os::Value::dict({{"appid", orEmpty(store.appID())},
                                    {"gid", orEmpty(store.gameID())},
                                    {"username", orEmpty(store.userName())},
                                    {"lx", type}});
  std::weak_ptr<MVGiftVC> weak = std::dynamic_pointer_cast<MVGiftVC>(shared_from_this());
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPICards, body,
      [weak, type](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeReply(type, reply);
      },
      [weak, type](const os::ErrorPtr&) {
        auto self = weak.lock();
        if (!self) return;
        // The toast appears for whichever type failed; only the lasting text below depends on the
        // selection.
        ROZMessage::showMessage(os::Value(mvuc::kServerError), self->view());
        // The list of another type stays as it is while its own load is on
        // the way; an empty list keeps the text.
        if (type == self->selectedType()) {
          MVListLoadFailedView::loadEnded(*self->view(), mvuc::kServerError,
                                          self->dataSource_.count() == 0);
        }
      });
}

void MVGiftVC::takeReply(long type, const os::Value& reply) {
  // If type 1 is requested and the user then picks type 2, a late reply for type 1 stops here and
  // cannot overwrite the other list.
  if (type != selectedType()) return;
  std::vector<os::Value> rows;
  // A reply that is not an array counts as an empty list. Entries that are not dictionaries are
  // skipped and do not use up the row limit.
  for (const auto& row : reply.isArray() ? reply.items() : std::vector<os::Value>()) {
    if (rows.size() == MVBaseResponse::kShownRowCount) break;
    if (row.isDict()) rows.push_back(row);
  }
  dataSource_ = os::Value::array(std::move(rows));
  if (dataSource_.count() == 0) {
    MVListLoadFailedView::loadEnded(*view(), MVListLoadFailedView::kEmptyListText, true);
  } else {
    MVListLoadFailedView::rowsTaken(*view());
  }
  if (auto height = tableViewH.lock()) {
    // The table is made as tall as all its rows: three rows give three times kRowHeight, and an
    // empty list gives 0.
    height->setConstant(static_cast<double>(dataSource_.count()) * kRowHeight);
  }
  if (auto table = tableView.lock()) table->reloadData();
}

void MVGiftVC::doBtnClick(os::ui::Button& button) {
  auto current = nowBtn_.lock();
  // Tapping the selected button again neither changes colours nor sends a request.
  if (current.get() == &button) return;
  button.setBackgroundColor(UIColor_XTExtention::colorWithHexString(kSelectedColor));
  button.setSelected(true);
  if (current) {
    current->setBackgroundColor(os::ui::Color::clearColor());
    current->setSelected(false);
  }
  // Has to be set before loadData, or the request would carry the previous type and the new one
  // would not be loaded.
  nowBtn_ = std::dynamic_pointer_cast<os::ui::Button>(button.shared_from_this());
  loadData();
}

os::ui::TableViewCellPtr MVGiftVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                   const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVGiftCell>(
      table.dequeueReusableCellWithIdentifier(MVGiftCell::kReuseIdentifier));
  // The table still gets a cell, though a blank one, when the nib yields no MVGiftCell.
  if (!cell) return std::make_shared<os::ui::TableViewCell>();
  cell->setDic(dataSource_[static_cast<std::size_t>(ip.row())]);
  std::weak_ptr<MVGiftVC> weak = std::dynamic_pointer_cast<MVGiftVC>(shared_from_this());
  // Set each time a cell is handed out. The weak capture avoids a cycle in which the controller's
  // view holds the cell and the cell holds the controller.
  cell->doRefrsh = [weak] {
    if (auto self = weak.lock()) self->loadData();
  };
  return cell;
}
