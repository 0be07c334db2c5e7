/*
 * Builds a table screen whose refresh header and footer call overridable hooks, and turns the end
 * of a page request into control states. The table is made on first use, by viewDidLoad or by an
 * earlier call that needs it. A refresh runs from the control's block to a hook; the reply comes
 * back through tableViewDidFinishTriggerHeader, which queues a step that compares page_ with
 * totalPage_ when it runs. The controller must already be owned by a shared_ptr, because the
 * table, the blocks and the queued step all use shared_from_this.
 */
#include "platform/ui/refresh/MVRefreshViewController.h"

#include "os/dispatch/Queue.h"
#include "os/text/Font.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/MVRefreshNormalHeader.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace {
// Used both to dequeue and to create, so a cell made here can be found again for reuse.
constexpr const char* kCellIdentifier = "UITableViewCell";
}  // namespace

MVRefreshViewController::MVRefreshViewController() = default;

void MVRefreshViewController::viewDidLoad() {
  os::ui::ViewController::viewDidLoad();
  auto title = std::make_shared<os::ui::Label>();
  title->setFont(os::text::Font::systemFontOfSize(18, os::text::kFontWeightMedium));
  title->sizeToFit();
  title->setTextColor(os::ui::Color::blackColor());
  os::ui::navigationItem(*this)->setTitleView(title);
  navTitleL_ = title;
  page_ = 0;
  showRefreshHeader_ = false;
  showRefreshFooter_ = false;
  view()->setBackgroundColor(os::ui::Color::whiteColor());
  view()->addSubview(tableView());
}

std::shared_ptr<os::ui::TableView> MVRefreshViewController::tableView() {
  if (!tableView_) {
    auto table = std::make_shared<os::ui::TableView>(os::ui::Rect(), os::ui::TableViewStyle::Plain);
    // Needs an existing shared_ptr owner, so tableView() cannot be called from a constructor.
    auto self = std::dynamic_pointer_cast<MVRefreshViewController>(shared_from_this());
    table->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
    table->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
    table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
    table->setTableFooterView(defaultFooterView());
    table->setShowsVerticalScrollIndicator(false);
    tableView_ = table;
  }
  return tableView_;
}

os::MutableArray& MVRefreshViewController::dataSource() {
  // The reference is to the controller's own array, so rows added through it stay.
  if (!dataSource_) dataSource_.emplace();
  return *dataSource_;
}

std::shared_ptr<os::ui::View> MVRefreshViewController::defaultFooterView() {
  if (!defaultFooterView_) defaultFooterView_ = std::make_shared<os::ui::View>();
  return defaultFooterView_;
}

void MVRefreshViewController::setShowRefreshHeader(bool show) {
  if (show == showRefreshHeader_) return;
  showRefreshHeader_ = show;
  auto table = tableView();
  if (!show) {
    setMV_header(*table, nullptr);
    return;
  }
  // The table's slot keeps the header and the header keeps this block; a strong capture would
  // close a cycle with the controller, which owns the table.
  std::weak_ptr<MVRefreshViewController> weak =
      std::dynamic_pointer_cast<MVRefreshViewController>(shared_from_this());
  auto header = MVRefreshNormalHeader::headerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->tableViewDidTriggerHeaderRefresh();
  });
  setMV_header(*table, header);
  header->stateLabel()->setHidden(true);
  header->setAccessibilityIdentifier(kHeaderIdentifier);
}

void MVRefreshViewController::setShowRefreshFooter(bool show) {
  if (show == showRefreshFooter_) return;
  showRefreshFooter_ = show;
  auto table = tableView();
  if (!show) {
    setMV_footer(*table, nullptr);
    return;
  }
  std::weak_ptr<MVRefreshViewController> weak =
      std::dynamic_pointer_cast<MVRefreshViewController>(shared_from_this());
  auto footer = MVRefreshAutoNormalFooter::footerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->tableViewDidTriggerFooterRefresh();
  });
  footer->setTitle(std::string(kNoMoreDataTitle), MVRefreshStateNoMoreData);
  setMV_footer(*table, footer);
  footer->setAccessibilityIdentifier(kFooterIdentifier);
}

bool MVRefreshViewController::isHeaderRefreshing() {
  // The flag is tested first, so asking while the header is off does not create the table.
  auto header = showRefreshHeader_ ? MV_header(*tableView()) : nullptr;
  return header && header->isRefreshing();
}

bool MVRefreshViewController::isFooterRefreshing() {
  auto footer = showRefreshFooter_ ? MV_footer(*tableView()) : nullptr;
  return footer && footer->isRefreshing();
}

void MVRefreshViewController::tableViewDidFinishTriggerHeader(bool isHeader, bool reload) {
  // Only the reference is taken here: the work, and every read of the
  // controller, happen on the main queue.
  auto self = std::dynamic_pointer_cast<MVRefreshViewController>(shared_from_this());
  os::dispatch::mainQueue()->async([self, isHeader, reload] {
    // Reads the field instead of calling tableView(), so a request that ends before a table exists
    // does not build one.
    auto table = self->tableView_;
    if (!table) return;
    if (reload) table->reloadData();
    // Page 2 of 3 leaves more to load; 3 of 3 does not, and neither does 0 of 0, where totalPage
    // was never set.
    endRefreshing(*table, isHeader, self->page_ < self->totalPage_, self->showRefreshFooter_);
  });
}

void MVRefreshViewController::endRefreshing(os::ui::TableView& table, bool isHeader,
                                            bool moreToLoad, bool showFooter) {
  if (isHeader) {
    if (auto header = MV_header(table)) header->endRefreshing();
    // showFooter matters only to a header request; a footer request goes on to the footer whatever
    // its value.
    if (!showFooter) return;
  }
  auto footer = MV_footer(table);
  if (!footer) return;
  // Running out of pages wins for both kinds of request. Otherwise a header request clears an
  // earlier no-more-data state, while a footer request ends the load the footer itself began.
  if (!moreToLoad) {
    footer->endRefreshingWithNoMoreData();
  } else if (isHeader) {
    footer->resetNoMoreData();
  } else {
    footer->endRefreshing();
  }
}

void MVRefreshViewController::autoTriggerHeaderRefresh() {
  // Calls the hook directly, so the header's state does not change to refreshing.
  if (showRefreshHeader_) tableViewDidTriggerHeaderRefresh();
}

os::ui::TableViewCellPtr MVRefreshViewController::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath&) {
  // Reached only when a subclass reports rows, since the base row count is 0. A reused cell is
  // returned as it is, with no content set here.
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell)
    cell = std::make_shared<os::ui::TableViewCell>(os::ui::TableViewCellStyle::Default,
                                                   kCellIdentifier);
  return cell;
}
