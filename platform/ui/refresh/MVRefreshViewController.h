// MVRefreshViewController: the base screen of the platform's paged lists:
// one table, a title label in the navigation bar, a pull-down header that
// reloads the first page and an auto-loading footer that loads the next one,
// and the page bookkeeping that decides whether the footer may load more.
//
// A subclass turns the header and footer on, overrides the two trigger hooks
// to send its page requests, fills dataSource, sets page and totalPage from
// each reply and reports the end of each request with
// tableViewDidFinishTriggerHeader (callable from any thread). The footer is
// in no more data exactly when the last finished request left page >=
// totalPage. Main thread only, except where said.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "os/base/Value.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

class MVRefreshViewController : public os::ui::ViewController,
                                public os::ui::TableViewDataSource,
                                public os::ui::TableViewDelegate {
 public:
  // The no-more-data title of the footer.
  static constexpr const char* kNoMoreDataTitle = "已全部加载完毕";
  static constexpr const char* kHeaderIdentifier = "refresh_header";
  static constexpr const char* kFooterIdentifier = "refresh_footer";

  MVRefreshViewController();

  void viewDidLoad() override;

  // --- header and footer ----------------------------------------------------
  bool showRefreshHeader() const { return showRefreshHeader_; }
  // On: an MVRefreshNormalHeader (state label hidden) in the table's header
  // slot, calling tableViewDidTriggerHeaderRefresh; off: the slot cleared.
  // The same value again does nothing.
  void setShowRefreshHeader(bool show);
  bool showRefreshFooter() const { return showRefreshFooter_; }
  // On: an MVRefreshAutoNormalFooter (no-more-data title kNoMoreDataTitle)
  // in the footer slot, calling tableViewDidTriggerFooterRefresh.
  void setShowRefreshFooter(bool show);
  // The header (footer) is shown and refreshing or pending.
  bool isHeaderRefreshing();
  bool isFooterRefreshing();

  // Hooks: the header (footer) started a refresh. Nothing here.
  virtual void tableViewDidTriggerHeaderRefresh() {}
  virtual void tableViewDidTriggerFooterRefresh() {}
  // Ends the refresh of the request as one later main-queue step (the
  // controller is kept alive until then); any thread. With reload the table
  // reloads first; a header request then ends the header and resets the
  // footer (page < totalPage) or puts it into no more data; a footer
  // request ends the footer the same way.
  void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);
  // That end on a table, for lists that keep their own paging (main queue):
  // a header request ends the header and, when the footer is shown, resets
  // it (moreToLoad) or puts it into no more data; a footer request ends the
  // footer the same way.
  static void endRefreshing(os::ui::TableView& table, bool isHeader, bool moreToLoad,
                            bool showFooter);
  // Calls tableViewDidTriggerHeaderRefresh when the header is on, without
  // moving the header.
  void autoTriggerHeaderRefresh();

  // --- state ----------------------------------------------------------------
  std::int32_t page() const { return page_; }
  void setPage(std::int32_t page) { page_ = page; }
  std::int32_t totalPage() const { return totalPage_; }
  void setTotalPage(std::int32_t totalPage) { totalPage_ = totalPage; }
  const std::shared_ptr<os::ui::Label>& navTitleL() const { return navTitleL_; }
  void setNavTitleL(std::shared_ptr<os::ui::Label> label) { navTitleL_ = std::move(label); }
  // Made on first access: plain, this controller as delegate and data
  // source, no separators, defaultFooterView as its footer view, no
  // vertical scroll indicator, an empty frame.
  std::shared_ptr<os::ui::TableView> tableView();
  void setTableView(std::shared_ptr<os::ui::TableView> table) { tableView_ = std::move(table); }
  // The rows, made empty on first access.
  os::MutableArray& dataSource();
  void setDataSource(os::MutableArray rows) { dataSource_ = std::move(rows); }
  std::shared_ptr<os::ui::View> defaultFooterView();
  void setDefaultFooterView(std::shared_ptr<os::ui::View> view) {
    defaultFooterView_ = std::move(view);
  }

  // --- table data source ----------------------------------------------------
  long numberOfSectionsInTableView(os::ui::TableView&) override { return 1; }
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override { return 0; }
  // A reusable cell "UITableViewCell" (a new one when none waits).
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath&) override;

  std::string className() const override { return "MVRefreshViewController"; }

 private:
  bool showRefreshHeader_ = false;
  bool showRefreshFooter_ = false;
  std::int32_t page_ = 0;
  std::int32_t totalPage_ = 0;
  std::shared_ptr<os::ui::Label> navTitleL_;
  std::shared_ptr<os::ui::TableView> tableView_;
  std::optional<os::MutableArray> dataSource_;
  std::shared_ptr<os::ui::View> defaultFooterView_;
};
