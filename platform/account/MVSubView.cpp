/*
 * Lists an account's sub-accounts in a table, adds new ones and logs in with the one tapped.
 * Replies of the login service fill dataSource, each change here is followed by reload(), and the
 * table's callbacks read their rows from that same vector. Reply callbacks that touch the chooser
 * hold it weakly and stop when it is gone. A pick ends in loginBlock, in a toast, or in an alert
 * whose button empties and removes the chooser.
 */
#include "platform/account/MVSubView.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Strings.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/AlertController.h"
#include "os/ui/Nib.h"
#include "os/ui/Presentation.h"
#include "os/ui/TextField.h"
#include "platform/account/MVSubViewCell.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/hud/MVProgressHUD.h"

OS_RUNTIME_REGISTER(MVSubView) {
  os::runtime::ClassBuilder<MVSubView>("MVSubView", "UIView")
      .property("tableView", &MVSubView::tableView)
      .property("nameL", &MVSubView::nameL)
      .property("iconView", &MVSubView::iconView)
      .method("awakeFromNib", [](MVSubView& v) { v.awakeFromNib(); })
      .method("addSub:", [](MVSubView& v) { v.addSub(); });
}

namespace {

// A text or a number as shown (a text cut); nothing for a value of another kind.
std::string textOf(const os::Value& value) { return os::displayText(value); }

}  // namespace

// The view must already be owned by a shared_ptr, so this cannot be called from a constructor.
std::shared_ptr<MVSubView> MVSubView::self() {
  return std::static_pointer_cast<MVSubView>(shared_from_this());
}

void MVSubView::awakeFromNib() {
  auto table = tableView.lock();
  if (!table) return;
  table->setBackgroundColor(os::ui::Color::clearColor());
  // Without the nib no cell is registered, and the cell callback falls back to a cell made in
  // code.
  if (auto nib = os::ui::Nib::nibWithNibName(kCellIdentifier, NSString_URLEncode::getSdkBundle())) {
    table->registerNib(nib->viewFactory(), kCellIdentifier);
  }
  table->setRowHeight(kRowHeight);
}

void MVSubView::reload() {
  auto table = tableView.lock();
  if (table) table->reloadData();
  if (!dataSource.empty()) MVListLoadFailedView::rowsTaken(listArea());
}

// Both reload() and listLoadEnded() ask here for the view, so a text is taken away from the same
// place it was put.
os::ui::View& MVSubView::listArea() {
  auto table = tableView.lock();
  if (table) return *table;
  return *this;
}

void MVSubView::listLoadEnded(const os::Value& text) {
  ROZMessage::showMessage(text, self());
  // The last argument tells whether rows are still there: a failed refresh leaves dataSource
  // alone, so earlier rows stay usable.
  MVListLoadFailedView::loadEnded(listArea(), os::describe(text), dataSource.empty());
}

void MVSubView::loadData() {
  // The name comes from the stored session and is shown at once, before the request is answered.
  if (auto label = nameL.lock()) label->setText(textOf(ShareVale::sharedInstance().userName()));
  std::weak_ptr<MVSubView> weak = self();
  NSObject_MVLoginAPI::getSubAccountsWithSuccess(
      *this,
      [weak](const os::Value& reply) {
        auto chooser = weak.lock();
        if (!chooser) return;
        if (auto icon = chooser->iconView.lock()) {
          setGameIconWithUrlStr(icon, textOf(reply["headimage"]), kPlaceholderImage);
        }
        chooser->dataSource = MVSubViewModel::modelsOfList(reply["data"]);
        chooser->reload();
      },
      [weak](const os::Value& message) {
        auto chooser = weak.lock();
        if (!chooser) return;
        if (auto icon = chooser->iconView.lock()) {
          icon->setImage(UIImage_MVColor::sdkImageNamed(kPlaceholderImage));
        }
        chooser->listLoadEnded(message);
      });
}

void MVSubView::addSub() {
  auto presenter = myVC.lock();
  // Without a controller to present it there is no alert, and the call ends with nothing shown.
  if (!presenter) return;
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      "添加新小号", "", os::ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](os::ui::TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
  alert->addAction(
      os::ui::AlertAction::actionWithTitle("取消", os::ui::AlertActionStyle::Destructive));
  std::weak_ptr<MVSubView> weak = self();
  // The alert owns its actions, so a handler that held the alert strongly would form a cycle and
  // neither would be released.
  std::weak_ptr<os::ui::AlertController> weakAlert = alert;
  alert->addAction(os::ui::AlertAction::actionWithTitle(
      "确认", os::ui::AlertActionStyle::Default, [weak, weakAlert](os::ui::AlertAction&) {
        auto chooser = weak.lock();
        auto shown = weakAlert.lock();
        if (!chooser) return;
        chooser->endEditing(true);
        std::string name;
        // If the alert or its field is gone, the name stays empty and takes the toast branch
        // below.
        if (shown && !shown->textFields().empty()) name = shown->textFields().front()->text();
        // Length is counted in UTF-16 units: a common Chinese character is 1 and an emoji outside
        // the basic plane is 2, so four such emoji fit and five, at 10 units, do not.
        const std::size_t units = os::length16(name);
        if (units >= 1 && units <= 8) {
          chooser->addSubNameWithName(name);
        } else {
          ROZMessage::showMessage(os::Value("请输入有效字符"), chooser);
        }
      }));
  os::ui::presentViewController(*presenter, alert, true);
}

void MVSubView::addSubNameWithName(const std::string& name) {
  auto me = self();
  MVProgressHUD::showHUDAddedTo(me, true);
  std::weak_ptr<MVSubView> weak = me;
  // The spinner is taken down in the last callback alone; the success and failure callbacks leave
  // it up.
  NSObject_MVLoginAPI::addSubAccountWithName(
      *this, os::Value(name),
      [weak](const os::Value& reply) {
        auto chooser = weak.lock();
        if (!chooser) return;
        chooser->dataSource = MVSubViewModel::modelsOfList(reply["data"]);
        chooser->reload();
      },
      [](const os::Value& message) { ROZMessage::showMessage(message); },
      [weak] {
        if (auto chooser = weak.lock()) MVProgressHUD::hideHUDForView(chooser, true);
      });
}

// Asks the service to log in with the model's username. Each of the three outcomes takes the
// spinner down before it does anything else, so whatever follows finds the chooser free of it.
void MVSubView::checkLoginDataWithModel(const std::shared_ptr<MVSubViewModel>& model) {
  if (!model) return;
  auto me = self();
  MVProgressHUD::showHUDAddedTo(me, true);
  std::weak_ptr<MVSubView> weak = me;
  NSObject_MVLoginAPI::pickSubAccountWithName(
      *this, model->username,
      [weak, model] {
        auto chooser = weak.lock();
        if (!chooser) return;
        MVProgressHUD::hideHUDForView(chooser, true);
        if (chooser->loginBlock) chooser->loginBlock(model);
      },
      [weak](const os::Value& message) {
        auto chooser = weak.lock();
        if (!chooser) return;
        MVProgressHUD::hideHUDForView(chooser, true);
        chooser->showAlterWithTitle(message);
      },
      [weak](const os::Value&) {
        auto chooser = weak.lock();
        if (!chooser) return;
        MVProgressHUD::hideHUDForView(chooser, true);
        ROZMessage::showMessage(os::Value(NSObject_MVLoginAPI::kServerError), chooser);
      });
}

void MVSubView::showAlterWithTitle(const os::Value& title) {
  auto presenter = myVC.lock();
  if (!presenter) {
    // With no presenter there would be no button to tap, so the step behind the button is taken
    // straight away.
    doLogout();
    return;
  }
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      "提示", textOf(title), os::ui::AlertControllerStyle::Alert);
  std::weak_ptr<MVSubView> weak = self();
  alert->addAction(os::ui::AlertAction::actionWithTitle("确定", os::ui::AlertActionStyle::Default,
                                                        [weak](os::ui::AlertAction&) {
                                                          if (auto chooser = weak.lock())
                                                            chooser->doLogout();
                                                        }));
  os::ui::presentViewController(*presenter, alert, true);
}

// Works on the chooser alone: no request is sent and no stored account is changed here. The table
// is reloaded while it is still in the view tree, so it shows no stale rows if the chooser is used
// again.
void MVSubView::doLogout() {
  dataSource.clear();
  reload();
  removeFromSuperview();
}

long MVSubView::tableView_numberOfRowsInSection(os::ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

os::ui::TableViewCellPtr MVSubView::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                    const os::ui::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  // A cell made in code has no labels connected, so the label steps below are skipped for it.
  if (!cell) cell = std::make_shared<MVSubViewCell>();
  // A negative row becomes a huge unsigned number, so the one range test below also catches it.
  const auto row = static_cast<std::size_t>(path.row());
  if (row >= dataSource.size()) return cell;
  const auto& model = dataSource[row];
  if (auto subCell = std::dynamic_pointer_cast<MVSubViewCell>(cell)) {
    if (auto name = subCell->nameL.lock()) name->setText(textOf(model->nickname));
    // Cells are reused, so the label is set both ways; only ever showing it would leave it visible
    // on a row that took over an old cell.
    if (auto last = subCell->lastL.lock()) last->setHidden(!model->isLast());
  }
  return cell;
}

void MVSubView::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                  const os::ui::IndexPath& path) {
  const auto row = static_cast<std::size_t>(path.row());
  // A tap on a row that the list no longer has is ignored.
  if (row < dataSource.size()) checkLoginDataWithModel(dataSource[row]);
}
