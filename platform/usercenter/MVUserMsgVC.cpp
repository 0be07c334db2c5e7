/*
 * Shows the player's messages as a paged list and marks them read on the server. The constructor
 * only fills the paging settings, which the base class uses to load pages; viewDidLoad prepares
 * the table and then starts the first load. A tap opens the message's web page and, if the message
 * is unread, posts the mark. The model is changed only after the server accepts, and the row is
 * then drawn again from it.
 */
#include "platform/usercenter/MVUserMsgVC.h"

#include "os/base/Describe.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

using mvuc::textOf;

}  // namespace

MVUserMsgVC::MVUserMsgVC() {
  paging.path = kMVAPIListNews;
  paging.layout = MVListPaging::Layout::Messages;
  paging.firstPageTestsA = true;
  paging.modelClass = "MVUserMsgModel";
  // Runs for a given page number and reads the store at that moment, so the request carries the
  // current user and channel. orEmpty turns a nil value into "".
  paging.body = [](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", orEmpty(store.userName())},
                            {"channel", orEmpty(store.chanelid())},
                            {"pagecode", page}});
  };
}

void MVUserMsgVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  if (auto title = navTitleL()) {
    title->setText("消息中心");
    title->sizeToFit();
  }
  const double top = tableTop();
  auto table = tableView();
  // Fills the view from the top offset down: with a view 800 high and a top of 64, the table is
  // 736 high.
  table->setFrame(os::ui::Rect(0, top, width(*view()), height(*view()) - top));
  MVUserCentreScenes::registerCellNib(*table, MVUserMsgCell::kReuseIdentifier);
  table->setRowHeight(kRowHeight);
  // Comes last, so the nib and the row height are in place before rows can arrive.
  tableViewDidTriggerHeaderRefresh();
}

os::ui::TableViewCellPtr MVUserMsgVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                      const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVUserMsgCell>(
      table.dequeueReusableCellWithIdentifier(MVUserMsgCell::kReuseIdentifier));
  // Without the nib no message cell can be dequeued, and the base class supplies the cell instead.
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  // The sign is tested before the cast, because a negative row would become a huge unsigned
  // number.
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setModel(dataSource()[ip.row()].objectAs<MVUserMsgModel>());
  }
  return cell;
}

void MVUserMsgVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                    const os::ui::IndexPath& ip) {
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource().count()) return;
  auto model = dataSource()[ip.row()].objectAs<MVUserMsgModel>();
  if (!model) return;
  auto page = MVUserCentreScenes::webPage(textOf(model->title), textOf(model->url));
  auto nav = os::ui::navigationController(*this);
  if (page && nav) nav->pushViewController(page, true);
  // Runs whether or not the web page could be pushed. A message already read sends no request.
  if (!model->isRead()) readNewsWithModel(model, ip);
}

void MVUserMsgVC::readNewsWithModel(const std::shared_ptr<MVUserMsgModel>& model,
                                    const os::ui::IndexPath& indexPath) {
  os::Value body = os::Value::dict({{"id", orEmpty(model->msgId)},
                                    {"username", orEmpty(ShareVale::sharedInstance().userName())}});
  // The page may be gone before the reply comes. The request therefore holds it weakly, while the
  // model is captured strongly.
  std::weak_ptr<MVUserMsgVC> weak = std::dynamic_pointer_cast<MVUserMsgVC>(shared_from_this());
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPINews, body,
      [weak, model, indexPath](const os::Value& reply) {
        auto self = weak.lock();
        if (!self || MVBaseResponse::intField(reply, "a") != 1) return;
        // Set before the reload, because the reloaded cell hides its dot by asking the model's
        // isRead().
        model->status = "1";
        auto table = self->tableView();
        // The list may have become shorter while the request ran. If row 5 was tapped and 3 rows
        // remain, the reload is skipped, but refreshBlock still runs.
        if (indexPath.row() < table->numberOfRowsInSection(0)) {
          table->reloadRowsAtIndexPaths({indexPath}, os::ui::TableViewRowAnimation::None);
        }
        if (self->refreshBlock) self->refreshBlock();
      },
      [](const os::ErrorPtr&) {});
}
