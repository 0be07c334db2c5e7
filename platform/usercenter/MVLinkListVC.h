// MVLinkListVC: a paged list of links, over the cell class of its rows (a
// user-centre nib cell with kReuseIdentifier and setDic): the rows on a
// clear background, the first page loaded at set-up, an empty-list view
// (tempView) centred on the table while a first page leaves the list empty
// (removed by one with rows), and a tap that opens the row's "openurl" in
// an untitled web page. A page sets its paging contract in its constructor
// and gives the empty text, the row height and whether it has a pull-down
// header. The guide list (MVStrategyVC) and the activity list
// (MVActivityVC) are two of them. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVPagedListVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"

template <class Cell>
class MVLinkListVC : public MVPagedListVC {
 public:
  void viewDidLoad() override {
    MVPagedListVC::viewDidLoad();
    view()->setBackgroundColor(os::ui::Color::clearColor());
    auto table = tableView();
    MVUserCentreScenes::registerCellNib(*table, Cell::kReuseIdentifier);
    table->setRowHeight(rowHeight_);
    table->setBackgroundColor(os::ui::Color::clearColor());
    if (refreshHeader_) setShowRefreshHeader(true);
    tableViewDidTriggerHeaderRefresh();
  }

  void viewWillLayoutSubviews() override {
    MVPagedListVC::viewWillLayoutSubviews();
    auto table = tableView();
    table->setFrame(os::ui::Rect(0, 0, width(*view()), height(*view())));
    tempView()->setCenter(table->center());
  }

  // The empty-list view, made on first use.
  std::shared_ptr<os::ui::View> tempView() {
    if (!tempView_) tempView_ = makeEmptyListView(emptyText_);
    return tempView_;
  }
  void setTempView(std::shared_ptr<os::ui::View> view) { tempView_ = std::move(view); }

  void pagingDidTakeFirstPage(const os::Value&) override { showEmptyListViewIfEmpty(tempView()); }

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override {
    auto cell = std::dynamic_pointer_cast<Cell>(
        table.dequeueReusableCellWithIdentifier(Cell::kReuseIdentifier));
    if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
    if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
      cell->setDic(dataSource()[ip.row()]);
    }
    return cell;
  }

  void tableView_didSelectRowAtIndexPath(os::ui::TableView&, const os::ui::IndexPath& ip) override {
    openRowAddress(ip);
  }

 protected:
  MVLinkListVC(std::string emptyText, double rowHeight, bool refreshHeader)
      : emptyText_(std::move(emptyText)), rowHeight_(rowHeight), refreshHeader_(refreshHeader) {}

 private:
  std::string emptyText_;
  double rowHeight_;
  bool refreshHeader_;
  std::shared_ptr<os::ui::View> tempView_;
};
