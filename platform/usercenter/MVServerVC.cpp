/*
 * Shows a paged list in a table while an MVListPaging member runs the loads. That member gets the
 * path and a body builder in the constructor, and reaches this object's rows, page numbers and
 * footer switch through the host interface. A load starts when the view is built or when the
 * footer fires, and pagingDidFinish then queues the table update on the main queue. The table
 * reads its rows directly from the same array that the paging fills.
 */
#include "platform/usercenter/MVServerVC.h"

#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "os/ui/Label.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/ui/refresh/MVRefreshViewController.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "platform/usercenter/MVServerCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVServerVC) {
  os::runtime::ClassBuilder<MVServerVC>("MVServerVC", "UIViewController")
      .property("tableView", &MVServerVC::tableView);
}

namespace {

using mvuc::orEmpty;

}  // namespace

MVServerVC::MVServerVC() {
  paging_.path = kMVAPIServerLists;
  paging_.layout = MVListPaging::Layout::Lists;
  // The game id is read each time a body is built, not once in the constructor, so a later change
  // of it reaches the next request.
  paging_.body = [](std::int32_t page) {
    return os::Value::dict(
        {{"gid", orEmpty(ShareVale::sharedInstance().gameID())}, {"pagecode", page}});
  };
}

// shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor. The
// host is therefore passed with each load, and weakly, so this pointer does not keep a closed page
// alive.
std::weak_ptr<MVListPagingHost> MVServerVC::weakHost() {
  return std::dynamic_pointer_cast<MVListPagingHost>(
      std::dynamic_pointer_cast<MVServerVC>(shared_from_this()));
}

// Creates the array on first use, so the table can ask for its row count before any reply has
// come.
os::MutableArray& MVServerVC::dataSource() {
  if (!dataSource_) dataSource_.emplace();
  return *dataSource_;
}

void MVServerVC::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::clearColor());
  if (auto table = tableView.lock()) {
    auto self = std::dynamic_pointer_cast<MVServerVC>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
    table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
    table->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
    // The identifier has to be the one used when dequeuing in tableView_cellForRowAtIndexPath,
    // which falls back to blank cells otherwise.
    MVUserCentreScenes::registerCellNib(*table, MVServerCell::kReuseIdentifier);
    table->setBackgroundColor(os::ui::Color::clearColor());
    table->setRowHeight(kRowHeight);
  }
  // Comes after the table setup, because a finished load reloads the table and so asks for cells.
  tableViewDidTriggerHeaderRefresh();
}

void MVServerVC::tableViewDidTriggerHeaderRefresh() { paging_.loadFirstPage(weakHost()); }

void MVServerVC::tableViewDidTriggerFooterRefresh() { paging_.loadNextPage(weakHost()); }

// Gives the text to a passing message and to the load-failed view, which is also told whether the
// list has no rows at all.
void MVServerVC::pagingToast(const os::Value& text) {
  ROZMessage::showMessage(text, view());
  MVListLoadFailedView::loadEnded(*view(), os::describe(text), dataSource().count() == 0);
}

void MVServerVC::pagingDidFinish(bool isHeader, bool reload) {
  // An answered load clears the earlier failure text even if it brought no rows. A failed one
  // clears it only when rows are still there to show.
  if (reload || dataSource().count() > 0) MVListLoadFailedView::rowsTaken(*view());
  tableViewDidFinishTriggerHeader(isHeader, reload);
}

void MVServerVC::pagingDidTakeFirstPage(const os::Value& reply) {
  if (auto table = tableView.lock()) {
    // Passing null takes away a header that an earlier first page had put there, so a refresh can
    // also remove it.
    table->setTableHeaderView(reply["auto"].boolValue() ? headView() : nullptr);
  }
}

void MVServerVC::setShowRefreshFooter(bool show) {
  // A repeated true leaves the present footer and its state alone instead of replacing it with a
  // new one.
  if (show == showRefreshFooter_) return;
  showRefreshFooter_ = show;
  auto table = tableView.lock();
  if (!table) return;
  if (!show) {
    setMV_footer(*table, nullptr);
    return;
  }
  std::weak_ptr<MVServerVC> weak = std::dynamic_pointer_cast<MVServerVC>(shared_from_this());
  // The footer hangs on the table inside this controller's view, so a strong capture would close a
  // cycle.
  auto footer = MVRefreshAutoNormalFooter::footerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->tableViewDidTriggerFooterRefresh();
  });
  footer->setTitle(std::string(MVRefreshViewController::kNoMoreDataTitle),
                   MVRefreshStateNoMoreData);
  setMV_footer(*table, footer);
  footer->setAccessibilityIdentifier(MVRefreshViewController::kFooterIdentifier);
}

void MVServerVC::tableViewDidFinishTriggerHeader(bool isHeader, bool reload) {
  std::weak_ptr<MVServerVC> weak = std::dynamic_pointer_cast<MVServerVC>(shared_from_this());
  // Page numbers and the footer flag are read when the block runs, not when it is queued, while
  // isHeader and reload are fixed at the call.
  os::dispatch::mainQueue()->async([weak, isHeader, reload] {
    auto self = weak.lock();
    auto table = self ? self->tableView.lock() : nullptr;
    if (!table) return;
    // The rows go in before the refresh ends. Page 1 of 3 leaves more to load; at page 3 the test
    // 3 < 3 is false and the footer changes to its no-more-data state.
    if (reload) table->reloadData();
    MVRefreshViewController::endRefreshing(*table, isHeader, self->page_ < self->totalPage_,
                                           self->showRefreshFooter_);
  });
}

std::shared_ptr<os::ui::View> MVServerVC::headView() {
  if (headView_) return headView_;
  // The width is taken once, at the first call, and the cached header keeps it. The title covers y
  // 10 to 26 and the text 36 to 76, inside the height of 80.
  const double viewWidth = width(*view());
  headView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, viewWidth, kHeadHeight));
  auto title = std::make_shared<os::ui::Label>(os::ui::Rect(0, 10, width(*headView_), 16));
  title->setText("开服说明：动态开服");
  title->setTextColor(os::ui::Color::blackColor());
  title->setFont(os::text::Font::systemFontOfSize(15, os::text::kFontWeightMedium));
  title->setTextAlignment(os::text::TextAlignment::Center);
  headView_->addSubview(title);
  auto text = std::make_shared<os::ui::Label>(os::ui::Rect(0, 36, viewWidth, 40));
  text->setText("动态开服即上一区服玩家人数达到要求后自动开启下一区服，请以游戏内具体区服为准");
  text->setFont(os::text::Font::systemFontOfSize(14));
  // 0 lifts the limit on lines, so the long sentence can wrap.
  text->setNumberOfLines(0);
  text->setTextColor(os::ui::Color::darkGrayColor());
  text->setTextAlignment(os::text::TextAlignment::Center);
  headView_->addSubview(text);
  return headView_;
}

os::ui::TableViewCellPtr MVServerVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                     const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVServerCell>(
      table.dequeueReusableCellWithIdentifier(MVServerCell::kReuseIdentifier));
  // The table needs a cell for each row, so a failed dequeue gives a plain one instead of null.
  if (!cell) return std::make_shared<os::ui::TableViewCell>();
  // The array can change before the queued reload runs, so the table may ask for a row that is no
  // longer there.
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setDic(dataSource()[ip.row()]);
  }
  return cell;
}
