#include "platform/usercenter/MVActivityVC.h"

#include "os/base/Describe.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVActivityVC::MVActivityVC() {
  paging.path = kMVAPIGameActivity;
  paging.layout = MVListPaging::Layout::Lists;
  paging.body = [](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", orEmpty(store.userName())},
                            {"gid", orEmpty(store.gameID())},
                            {"cpsId", orEmpty(store.chanelid())},
                            {"appid", orEmpty(store.appID())},
                            {"type", "ios"},
                            {"pagecode", page}});
  };
}

void MVActivityVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::clearColor());
  auto table = tableView();
  MVUserCentreScenes::registerCellNib(*table, MVActivityCell::kReuseIdentifier);
  table->setRowHeight(os::ui::kTableViewAutomaticDimension);
  table->setBackgroundColor(os::ui::Color::clearColor());
  setShowRefreshHeader(true);
  tableViewDidTriggerHeaderRefresh();
}

void MVActivityVC::viewWillLayoutSubviews() {
  MVPagedListVC::viewWillLayoutSubviews();
  auto table = tableView();
  table->setFrame(os::ui::Rect(0, 0, width(*view()), height(*view())));
  tempView()->setCenter(table->center());
}

std::shared_ptr<os::ui::View> MVActivityVC::tempView() {
  if (!tempView_) tempView_ = makeEmptyListView(kEmptyText);
  return tempView_;
}

void MVActivityVC::pagingDidTakeFirstPage(const os::Value&) {
  showEmptyListViewIfEmpty(tempView());
}

os::ui::TableViewCellPtr MVActivityVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVActivityCell>(
      table.dequeueReusableCellWithIdentifier(MVActivityCell::kReuseIdentifier));
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setDic(dataSource()[ip.row()]);
  }
  return cell;
}

void MVActivityVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                     const os::ui::IndexPath& ip) {
  openRowAddress(ip);
}
