/*
 * Runs the sub-account page around dataSource_, the models behind the table's rows, heights and
 * taps. loadData posts the request and takeListReply swaps in a new set of models. Adding and
 * renaming both take a name from showNameAlert, post it, and on success call loadData again
 * instead of editing the rows in place. Network callbacks hold the page weakly, so a reply that
 * comes after the page is gone is dropped.
 */
#include "platform/usercenter/MVSuSubNameVC.h"

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TextField.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "platform/usercenter/MVSuSuNameCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuSubNameVC) {
  using C = MVSuSubNameVC;
  os::runtime::ClassBuilder<C>("MVSuSubNameVC", "UIViewController")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("tableView", &C::tableView)
      .method("addSubName", [](C& c) { c.addSubName(); })
      .method("doLogout", [](C& c) { c.doLogout(); });
}

namespace {

using mvuc::orEmpty;

}  // namespace

bool MVSuSubNameVC::isValidName(const std::string& name) {
  // Counts UTF-16 units, not bytes or visible characters: eight Chinese characters are 8 units (24
  // bytes in UTF-8) and pass, four emoji outside the basic plane are also 8, and one more letter
  // makes 9 and fails.
  const std::size_t length = os::toUTF16(name).size();
  return length >= 1 && length <= kMaxNameLength;
}

void MVSuSubNameVC::viewDidLoad() {
  ViewController::viewDidLoad();
  os::ui::navigationItem(*this)->setTitle("小号管理");
  if (auto icon = iconView.lock()) setGameIconWithUrlStr(icon, iconUrl, "mv_noPic.png");
  if (auto name = nameL.lock()) {
    const os::Value user = ShareVale::sharedInstance().userName();
    name->setText(mvuc::textOf(user));
  }
  if (auto table = tableView.lock()) {
    // shared_from_this gives a base pointer, so it is cast down to this class and then up to the
    // two table interfaces. The page must already be owned by a shared_ptr when its view loads.
    auto self = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
    table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
    table->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
    // tableView_cellForRowAtIndexPath dequeues by this same identifier, so the nib has to be
    // registered before the table asks for rows.
    MVUserCentreScenes::registerCellNib(*table, MVSuSuNameCell::kReuseIdentifier);
  }
  loadData();
}

// Body of the list request only. A rename sends no cpsId, and an addition sends these four values
// under one-letter keys, so both build their own.
os::Value MVSuSubNameVC::requestBody() const {
  auto& store = ShareVale::sharedInstance();
  return os::Value::dict({{"username", orEmpty(store.userName())},
                          {"gid", orEmpty(store.gameID())},
                          {"cpsId", orEmpty(store.chanelid())},
                          {"appid", orEmpty(store.appID())}});
}

void MVSuSubNameVC::loadData() {
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIMySubAccounts, requestBody(),
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeListReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) self->listLoadEnded(os::Value(mvuc::kServerError));
      });
}

// Common end of a refused and a failed load. dataSource_ is left alone, and whether it is empty
// decides if the text also stays on the page after the toast.
void MVSuSubNameVC::listLoadEnded(const os::Value& text) {
  toast(text);
  MVListLoadFailedView::loadEnded(*view(), os::describe(text), dataSource_.empty());
}

void MVSuSubNameVC::takeListReply(const os::Value& reply) {
  if (MVBaseResponse::intField(reply, "a") != 1) {
    // The rows stay; the player hears why the list did not come.
    listLoadEnded(mvuc::refusalText(reply));
    return;
  }
  std::vector<std::shared_ptr<MVSuSubNameModel>> models;
  // The class is looked up by the name it was registered under. If the lookup fails, or the rows
  // are not an array, models stays empty and the reply is handled as an empty list, not as a
  // failure.
  const auto* cls = os::runtime::Class::named("MVSuSubNameModel");
  const os::Value list = MVBaseResponse::shownRows(reply["c"]);
  if (cls && list.isArray()) {
    for (const auto& item :
         NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(*cls, list).items()) {
      // Items of another type are skipped, so dataSource_ holds no null pointers; the height
      // callback dereferences its entries without a check.
      if (auto model = item.objectAs<MVSuSubNameModel>()) models.push_back(model);
    }
  }
  // The models are new objects with isShow false, which is why a reload folds the rows. The swap
  // comes before reloadData because the table's callbacks read dataSource_.
  dataSource_ = std::move(models);
  if (dataSource_.empty()) {
    MVListLoadFailedView::loadEnded(*view(), MVListLoadFailedView::kEmptyListText, true);
  } else {
    MVListLoadFailedView::rowsTaken(*view());
  }
  if (auto table = tableView.lock()) table->reloadData();
}

os::ui::TableViewCellPtr MVSuSubNameVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVSuSuNameCell>(
      table.dequeueReusableCellWithIdentifier(MVSuSuNameCell::kReuseIdentifier));
  // The table still gets a cell when none of the right class can be dequeued.
  if (!cell) return std::make_shared<os::ui::TableViewCell>();
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource_.size()) return cell;
  cell->setModel(dataSource_[ip.row()]);
  // Cells are reused, so the path is set again on each fill; doBtnClick hands it to the block
  // below.
  cell->indexPath = ip;
  // The table holds its cells and a cell holds this block, so a strong pointer to the table would
  // close an ownership cycle.
  std::weak_ptr<os::ui::TableView> weakTable =
      std::dynamic_pointer_cast<os::ui::TableView>(table.shared_from_this());
  cell->doRefreshBlock = [weakTable](const os::ui::IndexPath& path) {
    auto table = weakTable.lock();
    // The path dates from when the row was filled and the list may have shrunk since: with two
    // rows left, a stored row 2 is ignored instead of being reloaded out of range.
    if (!table || path.row() >= table->numberOfRowsInSection(0)) return;
    // The reload asks for height and cell again, and both read the isShow that doBtnClick has just
    // stored. Animation is turned off around it, so the row changes size at once.
    os::ui::View::performWithoutAnimation(
        [&] { table->reloadRowsAtIndexPaths({path}, os::ui::TableViewRowAnimation::None); });
  };
  return cell;
}

std::optional<double> MVSuSubNameVC::tableView_heightForRowAtIndexPath(
    os::ui::TableView&, const os::ui::IndexPath& ip) {
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource_.size()) return kRowHeight;
  return dataSource_[ip.row()]->isShow ? kExpandedRowHeight : kRowHeight;
}

// A tap on the row itself renames; unfolding belongs to the button inside the cell.
void MVSuSubNameVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                      const os::ui::IndexPath& ip) {
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource_.size()) return;
  showEditSubnameAlterWithModel(dataSource_[ip.row()]);
}

// Add and rename share this alert, so the length check sits in one place and `take` only ever
// receives a valid name.
void MVSuSubNameVC::showNameAlert(const std::string& title,
                                  std::function<void(const std::string&)> take) {
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      title, "", os::ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler(
      [](os::ui::TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
  alert->addAction(
      os::ui::AlertAction::actionWithTitle("取消", os::ui::AlertActionStyle::Destructive, nullptr));
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  // The alert owns its actions and their closures, so the closure refers back to the alert weakly
  // to avoid a cycle.
  std::weak_ptr<os::ui::AlertController> weakAlert = alert;
  alert->addAction(os::ui::AlertAction::actionWithTitle(
      "确认", os::ui::AlertActionStyle::Default,
      [weak, weakAlert, take = std::move(take)](os::ui::AlertAction&) {
        auto self = weak.lock();
        auto alert = weakAlert.lock();
        if (!self) return;
        self->view()->endEditing(true);
        // Stays empty when the alert is gone or has no field; isValidName then refuses it and the
        // player gets the invalid-name toast.
        std::string text;
        if (alert && !alert->textFields().empty()) text = alert->textFields().front()->text();
        if (isValidName(text)) {
          take(text);
        } else {
          self->toast(os::Value(kInvalidName));
        }
      }));
  os::ui::presentViewController(*this, alert, true);
}

void MVSuSubNameVC::showEditSubnameAlterWithModel(const std::shared_ptr<MVSuSubNameModel>& model) {
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  // The model is captured itself, not its row number, so the rename still goes to the tapped
  // sub-account if the list is replaced while the alert is open.
  showNameAlert("修改小号昵称", [weak, model](const std::string& name) {
    if (auto self = weak.lock()) self->doEditSubNameWithModel(model, name);
  });
}

void MVSuSubNameVC::addSubName() {
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  showNameAlert("添加新小号", [weak](const std::string& name) {
    if (auto self = weak.lock()) self->addSubNameWithName(name);
  });
}

// The model's username tells the server which sub-account to rename. The model's own nickname is
// not changed here; the new one arrives with the reload.
void MVSuSubNameVC::doEditSubNameWithModel(const std::shared_ptr<MVSuSubNameModel>& model,
                                           const std::string& nickname) {
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"username", orEmpty(store.userName())},
                                    {"gid", orEmpty(store.gameID())},
                                    {"appid", orEmpty(store.appID())},
                                    {"xiaohao", orEmpty(model ? model->username : os::Value())},
                                    {"nickname", nickname}});
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIEditSubAccount, body,
      [weak](const os::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        if (MVBaseResponse::intField(reply, "a") == 1) {
          self->loadData();
        } else {
          self->toast(mvuc::refusalText(reply));
        }
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) self->toast(os::Value("服务器错误"));
      });
}

// Does not check the name; on the page's own path showNameAlert has done so. The spinner goes up
// before the request, and both callbacks take it down, the success one before it looks at the
// result.
void MVSuSubNameVC::addSubNameWithName(const std::string& name) {
  MVProgressHUD::showHUDAddedTo(view(), true);
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"z", orEmpty(store.userName())},
                                    {"c", orEmpty(store.gameID())},
                                    {"e", orEmpty(store.chanelid())},
                                    {"f", orEmpty(store.appID())},
                                    {"x", name}});
  std::weak_ptr<MVSuSubNameVC> weak = std::dynamic_pointer_cast<MVSuSubNameVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIAddSubAccount, body,
      [weak](const os::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        MVProgressHUD::hideHUDForView(self->view(), true);
        // This reply carries its result under "code", where the list and rename replies use "a".
        if (MVBaseResponse::intField(reply, "code") == 1) {
          self->loadData();
        } else {
          // The message is turned into text before the prefix is added, so a missing or empty one
          // gives the general error and not a bare "小号". With "已达上限" the toast reads "小号已达上限".
          const std::string msg = mvuc::textOf(reply["msg"]);
          self->toast(msg.empty() ? os::Value("服务器错误")
                                  : MVBaseResponse::shownText(os::Value("小号" + msg)));
        }
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) MVProgressHUD::hideHUDForView(self->view(), true);
      });
}

void MVSuSubNameVC::doLogout() {
  // Calling an empty std::function throws, so a page opened without a logout relay ignores the
  // tap.
  if (logoutBlock) logoutBlock();
}

void MVSuSubNameVC::toast(const os::Value& text) { ROZMessage::showMessage(text, view()); }
