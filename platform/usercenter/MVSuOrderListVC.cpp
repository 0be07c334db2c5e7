#include "platform/usercenter/MVSuOrderListVC.h"

#include "platform/net/ShareVale.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVSuOrderListVC::MVSuOrderListVC(std::string path, std::string title) : title_(std::move(title)) {
  paging.path = std::move(path);
  paging.layout = MVListPaging::Layout::Lists;
  paging.modelClass = "MVSuOrderModel";
  paging.body = [](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", orEmpty(store.userName())},
                            {"type", "ios"},
                            {"cpsId", orEmpty(store.chanelid())},
                            {"pagecode", page}});
  };
}

void MVSuOrderListVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  if (auto title = navTitleL()) {
    title->setText(title_);
    title->sizeToFit();
  }
  auto table = tableView();
  MVUserCentreScenes::registerCellNib(*table, MVSuOrderCell::kReuseIdentifier);
  table->setRowHeight(kRowHeight);
  tableViewDidTriggerHeaderRefresh();
}

void MVSuOrderListVC::viewWillLayoutSubviews() {
  MVPagedListVC::viewWillLayoutSubviews();
  const double top = tableTop();
  tableView()->setFrame(os::ui::Rect(0, top, width(*view()), height(*view()) - top));
}

os::ui::TableViewCellPtr MVSuOrderListVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVSuOrderCell>(
      table.dequeueReusableCellWithIdentifier(MVSuOrderCell::kReuseIdentifier));
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setModel(dataSource()[ip.row()].objectAs<MVSuOrderModel>());
  }
  return cell;
}

void MVSuOrderListVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                        const os::ui::IndexPath&) {
  MVGameBox::open();
}
