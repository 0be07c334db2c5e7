/*
 * Lays out rows in sections inside a scroll view and keeps cells just for the rows in view.
 * Changes mostly set countsDirty_ or geometryDirty_; ensureData() then rereads the counts first
 * and the positions second, and tile() recycles, creates and places the views. Layout, scrolling
 * and row updates all end in tile(). Automatic row heights start as estimates and are replaced by
 * measured ones, which can move everything below them. The visible, measured and selected rows are
 * keyed by index path, so inserting or deleting rows must shift all three together.
 */
#include "os/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "os/base/Log.h"
#include "os/runtime/Class.h"
#include "os/ui/Label.h"

namespace os::ui {

namespace {
// Used when the table's estimated height is negative and the delegate gives no estimate.
constexpr double kDefaultEstimate = 44;
constexpr double kTitleHeaderHeight = 28;
// Space a grouped table leaves for an automatic header or footer that has neither view nor title.
constexpr double kGroupedGap = 18;
}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::colorWithWhite(0.94, 1)
                                                      : Color::whiteColor());
  setAlwaysBounceVertical(true);
}

// Asks the new source nothing yet; the counts are read at the next layout or query.
void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& ds) {
  dataSource_ = ds;
  reloadData();
}

// The same object also becomes the scroll view's delegate, so it hears the scrolling too. Heights
// may come from it, hence the stale geometry; the row counts do not, so they are kept.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
  tableDelegate_ = d;
  ScrollView::setDelegate(d);
  geometryDirty_ = true;
  setNeedsLayout();
}

// --- reuse ----------------------------------------------------------------------------------

void TableView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
  reusePool_.registerFactory(reuseIdentifier, std::move(factory));
}

bool TableView::registerClass(const std::string& className, const std::string& reuseIdentifier) {
  return reusePool_.registerClass(className, reuseIdentifier);
}

void TableView::registerNib(std::function<ViewPtr()> instantiate,
                            const std::string& reuseIdentifier) {
  reusePool_.registerNib(std::move(instantiate), reuseIdentifier);
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
  return reusePool_.dequeue(reuseIdentifier);
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                              const IndexPath& indexPath) {
  auto cell = dequeueReusableCellWithIdentifier(reuseIdentifier);
  if (!cell) {
    os::log(
        "UITableView: unable to dequeue a cell with identifier %@ for %@ - register a class "
        "or a nib for the identifier",
        reuseIdentifier, indexPath.description());
    return nullptr;
  }
  Rect r = rectForRowAtIndexPath(indexPath);
  // Gives the cell its row's size before the data source fills it in. A path outside the table
  // yields an empty rect, and the cell then keeps its own frame.
  if (r.size.width > 0) cell->setFrame(Rect(0, 0, r.size.width, r.size.height));
  return cell;
}

// Takes a cell out of use and puts it in the reuse pool. Selection is cleared so the next row does
// not inherit it, and the delegate is told before the cell becomes available again. Cells made
// only for measuring pass false for displayed, as they never appeared.
void TableView::recycle(const TableViewCellPtr& cell, const IndexPath& ip, bool displayed) {
  if (!cell) return;
  if (cell->superview().get() == this) cell->removeFromSuperview();
  if (cell->isSelected()) cell->setSelected(false);
  if (auto d = tableDelegate(); d && displayed) d->tableView_didEndDisplayingCell(*this, *cell, ip);
  reusePool_.enqueue(cell);
}

void TableView::recycleAll() {
  // Emptied before the loop, so a delegate callback that asks for cells does not meet a map that
  // is being walked.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) recycle(cell, ip);
}

// --- data -----------------------------------------------------------------------------------

void TableView::reloadData() {
  countsDirty_ = true;
  geometryDirty_ = true;
  // Measured heights are stored by index path, and after a reload the same path may be a different
  // row. Selections stay until ensureData() drops those out of range.
  measured_.clear();
  setNeedsLayout();
}

void TableView::readCounts() {
  // Cleared before the data source is called, so that if it asks for the number of sections in its
  // answer, it does not start another read.
  countsDirty_ = false;
  geometryDirty_ = true;
  for (auto& s : sections_) {
    // Clearing sections_ releases only this class's pointer; the view tree would still hold the
    // old headers and footers on screen.
    if (s.header && s.header->superview().get() == this) s.header->removeFromSuperview();
    if (s.footer && s.footer->superview().get() == this) s.footer->removeFromSuperview();
  }
  sections_.clear();
  auto ds = dataSource();
  if (!ds) return;
  // A negative count is treated as zero; cast to size_t for the resize below, it would become
  // enormous.
  long n = std::max(0L, ds->numberOfSectionsInTableView(*this));
  sections_.resize(static_cast<std::size_t>(n));
  for (long s = 0; s < n; ++s) {
    sections_[s].rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
  }
}

// Must run before anything reads sections_. Counts come first because positions are computed from
// them, and the flags make repeated calls cheap.
void TableView::ensureData() {
  if (countsDirty_) {
    // The keys in visible_ refer to the old rows, so the cells go back before the counts change.
    recycleAll();
    readCounts();
    // Selections of rows that no longer exist go.
    for (auto it = selected_.begin(); it != selected_.end();) {
      it = valid(*it) ? std::next(it) : selected_.erase(it);
    }
  }
  // Automatic heights depend on the width they were fitted to, so a new width discards them.
  if (measuredWidth_ != bounds().size.width) {
    measuredWidth_ = bounds().size.width;
    measured_.clear();
    geometryDirty_ = true;
  }
  if (geometryDirty_) computeGeometry();
}

// Checks against the stored counts, so ensureData() must have run. The section test comes first
// because it guards the lookup of its rows.
bool TableView::valid(const IndexPath& ip) const {
  return ip.section() >= 0 && ip.section() < static_cast<long>(sections_.size()) && ip.row() >= 0 &&
         ip.row() < sections_[ip.section()].rows;
}

long TableView::numberOfSections() {
  // Only stale counts matter here; stale positions alone do not cause every row height to be asked
  // for.
  if (countsDirty_) ensureData();
  return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
  if (countsDirty_) ensureData();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
  return sections_[section].rows;
}

// Takes the delegate's height, else the table's row height. A negative result means automatic:
// then a measured height wins over an estimate, and the flag tells tile() that the row still has
// to be fitted once shown.
double TableView::heightForRow(const IndexPath& ip, bool* automatic) {
  *automatic = false;
  auto d = tableDelegate();
  double h = rowHeight_;
  if (d) {
    if (auto dh = d->tableView_heightForRowAtIndexPath(*this, ip)) h = *dh;
  }
  if (h >= 0) return h;
  *automatic = true;
  if (auto it = measured_.find(ip); it != measured_.end()) return it->second;
  std::optional<double> estimate;
  if (d) estimate = d->tableView_estimatedHeightForRowAtIndexPath(*this, ip);
  // With no estimate from the delegate, a table value of 60 gives 60, -1 gives 44, and 0 gives
  // none, so the row is measured straight away.
  if (!estimate && estimatedRowHeight_ != 0) {
    estimate = estimatedRowHeight_ > 0 ? estimatedRowHeight_ : kDefaultEstimate;
  }
  if (estimate && *estimate > 0) return *estimate;
  // No estimate: measure now with a cell of the row, then give it back.
  auto cell = makeCell(ip);
  double width = bounds().size.width;
  // The width must be set before fitting, as the height of wrapping content depends on it.
  cell->setFrame(Rect(0, 0, width, cell->frame().size.height));
  cell->layoutIfNeeded();
  double m = cell->systemLayoutSizeFittingSize({width, 0}).height;
  measured_[ip] = m;
  recycle(cell, ip, false);
  return m;
}

// Finds the height for a header or, with footer set, a footer: from the delegate, then the fixed
// table value, then automatically from the view or title.
double TableView::headerHeight(long section, bool footer) {
  auto d = tableDelegate();
  std::optional<double> h;
  if (d) {
    h = footer ? d->tableView_heightForFooterInSection(*this, section)
               : d->tableView_heightForHeaderInSection(*this, section);
  }
  // In a grouped table a delegate height of 0 does not count as a height. With no view or title it
  // ends as the 18 point gap, whereas a plain table returns 0.
  if (h && *h >= 0 && !(style_ == TableViewStyle::Grouped && *h == 0)) return *h;
  double fixed = footer ? sectionFooterHeight_ : sectionHeaderHeight_;
  // Used only when the delegate gave no number; a negative one from the delegate asks for
  // automatic sizing and skips this.
  if (fixed >= 0 && !h) return fixed;
  // Automatic: a view sizes the header (its own height, else the height
  // of a title), a title alone has the title's height.
  ViewPtr& slot = footer ? sections_[section].footer : sections_[section].header;
  // The view is kept in the section, so tile() places this same one and need not ask for it again.
  if (!slot) slot = makeHeaderFooter(section, footer);
  if (slot) {
    // A label freshly made from a title has no height yet, so it gets 28.
    double own = slot->frame().size.height;
    return own > 0 ? own : kTitleHeaderHeight;
  }
  return style_ == TableViewStyle::Grouped ? kGroupedGap : 0;
}

// Walks from top to bottom, adding up heights. With a table header of 50, a section header of 28
// and two rows of 44, the section starts at 50, its rows at 78 and 122, and the footer at 166.
void TableView::computeGeometry() {
  // Cleared before the walk: measuring a row can make the data source dequeue a cell by index
  // path, which comes back through ensureData() and would start the walk again.
  geometryDirty_ = false;
  double y = 0;
  if (tableHeaderView_) y += tableHeaderView_->frame().size.height;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    sec.top = y;
    sec.headerHeight = headerHeight(static_cast<long>(s), false);
    y += sec.headerHeight;
    // Both arrays get their full length before any height is asked for, since that same dequeue
    // reads them while the loop is still filling them.
    sec.rowY.assign(static_cast<std::size_t>(sec.rows), 0);
    sec.rowHeight.assign(static_cast<std::size_t>(sec.rows), 0);
    for (long r = 0; r < sec.rows; ++r) {
      bool automatic = false;
      double h = std::max(0.0, heightForRow(IndexPath(static_cast<long>(s), r), &automatic));
      sec.rowY[r] = y;
      sec.rowHeight[r] = h;
      y += h;
    }
    sec.footerHeight = headerHeight(static_cast<long>(s), true);
    y += sec.footerHeight;
  }
  if (tableFooterView_) y += tableFooterView_->frame().size.height;
  Size size{bounds().size.width, y};
  if (size != contentSize()) setContentSize(size);
}

// A view from the delegate wins over a title from the data source. Returns null when there is
// neither; the caller stores the result.
ViewPtr TableView::makeHeaderFooter(long section, bool footer) {
  ViewPtr view;
  if (auto d = tableDelegate()) {
    view = footer ? d->tableView_viewForFooterInSection(*this, section)
                  : d->tableView_viewForHeaderInSection(*this, section);
  }
  if (view) return view;
  auto ds = dataSource();
  if (!ds) return nullptr;
  auto title = footer ? ds->tableView_titleForFooterInSection(*this, section)
                      : ds->tableView_titleForHeaderInSection(*this, section);
  if (!title) return nullptr;
  auto label = std::make_shared<Label>();
  label->setText(*title);
  return label;
}

// Does not return null: without a cell from the data source it logs and supplies a blank one, so
// callers use the result unchecked.
TableViewCellPtr TableView::makeCell(const IndexPath& ip) {
  TableViewCellPtr cell;
  if (auto ds = dataSource()) cell = ds->tableView_cellForRowAtIndexPath(*this, ip);
  if (!cell) {
    os::log("UITableView: the data source gave no cell for %@", ip.description());
    cell = std::make_shared<TableViewCell>();
  }
  return cell;
}

void TableView::tile() {
  // Resizing the content or calling the delegate can lead back here; the nested call returns at
  // once instead of changing visible_ in mid-loop.
  if (tiling_) return;
  tiling_ = true;
  ensureData();
  double width = bounds().size.width;
  // Measuring shown rows may change the geometry; a few passes settle it.
  for (int pass = 0; pass < 4; ++pass) {
    // Read again on each pass, because a new content size can move the scroll position. The origin
    // of the bounds is that position.
    Rect visible = bounds();
    double top = graphics::minY(visible), bottom = graphics::maxY(visible);
    std::set<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
      auto& sec = sections_[s];
      for (long r = 0; r < sec.rows; ++r) {
        double y = sec.rowY[r], h = sec.rowHeight[r];
        // Rows that merely touch an edge stay out: with 100 to 500 in view, a row from 60 to 100
        // does not show. A row without height could never pass the overlap test at the top edge,
        // so it is tested by position alone.
        bool shows = h > 0 ? (y < bottom && y + h > top) : (y >= top && y < bottom);
        if (shows) wanted.insert(IndexPath(static_cast<long>(s), r));
      }
    }
    // Rows that left.
    for (auto it = visible_.begin(); it != visible_.end();) {
      if (!wanted.count(it->first)) {
        // Copies are taken because erase destroys the entry. Erasing before recycling means the
        // delegate no longer finds the cell among the visible ones.
        auto cell = it->second;
        auto ip = it->first;
        it = visible_.erase(it);
        recycle(cell, ip);
      } else {
        ++it;
      }
    }
    bool changed = false;
    for (auto& ip : wanted) {
      if (visible_.count(ip)) continue;
      auto cell = makeCell(ip);
      auto& sec = sections_[ip.section()];
      cell->setFrame(Rect(0, sec.rowY[ip.row()], width, sec.rowHeight[ip.row()]));
      bool automatic = false;
      // Called for the flag; the returned height is not needed. A row already in measured_ is not
      // fitted a second time.
      heightForRow(ip, &automatic);
      if (automatic && !measured_.count(ip)) {
        cell->layoutIfNeeded();
        double m = cell->systemLayoutSizeFittingSize({width, 0}).height;
        measured_[ip] = m;
        // If a row estimated at 44 measures 60, everything below moves down by 16 and the set of
        // rows in view may differ, so another pass is needed.
        if (m != sec.rowHeight[ip.row()]) changed = true;
      }
      // The selection lives in selected_, not in the cell, and recycling cleared it, so it is
      // applied again to each new cell.
      cell->setSelected(selected_.count(ip) > 0);
      visible_[ip] = cell;
      // Cells go below the section headers and footers.
      insertSubview(cell, backgroundView_ ? 1 : 0);
      if (auto d = tableDelegate()) d->tableView_willDisplayCell(*this, *cell, ip);
    }
    if (!changed) break;
    computeGeometry();
  }
  // Place the cells, headers and footers.
  for (auto& [ip, cell] : visible_) {
    auto& sec = sections_[ip.section()];
    // Cells kept from earlier passes or layouts still have frames from older positions.
    cell->setFrame(Rect(0, sec.rowY[ip.row()], width, sec.rowHeight[ip.row()]));
  }
  Rect visible = bounds();
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    for (int f = 0; f < 2; ++f) {
      bool footer = f == 1;
      double h = footer ? sec.footerHeight : sec.headerHeight;
      // A footer follows the last row, or the header when the section is empty: a top of 166 and a
      // header of 28 put it at 194.
      double y = footer ? (sec.rows > 0 ? sec.rowY.back() + sec.rowHeight.back()
                                        : sec.top + sec.headerHeight)
                        : sec.top;
      Rect r(0, y, width, h);
      ViewPtr& slot = footer ? sec.footer : sec.header;
      bool shows = h > 0 && graphics::intersects(r, visible);
      // A fixed or delegate height needs no view, so the view may not exist until its place first
      // scrolls into sight.
      if (shows && !slot) slot = makeHeaderFooter(static_cast<long>(s), footer);
      if (!slot) continue;
      if (shows) {
        slot->setFrame(r);
        if (slot->superview().get() != this) addSubview(slot);
      } else if (slot->superview().get() == this) {
        // The view leaves the screen but stays in its slot, ready to be added again.
        slot->removeFromSuperview();
      }
    }
  }
  if (tableHeaderView_) {
    Rect f = tableHeaderView_->frame();
    tableHeaderView_->setFrame(Rect(0, 0, width, f.size.height));
    if (tableHeaderView_->superview().get() != this) addSubview(tableHeaderView_);
  }
  if (tableFooterView_) {
    Rect f = tableFooterView_->frame();
    // Sits at the very end of the content: a content height of 1000 and a footer of 60 give y 940.
    tableFooterView_->setFrame(Rect(0, contentSize().height - f.size.height, width, f.size.height));
    if (tableFooterView_->superview().get() != this) addSubview(tableFooterView_);
  }
  if (backgroundView_) {
    // The bounds move with the scroll position, so following them keeps the background still while
    // the rows pass over it.
    backgroundView_->setFrame(bounds());
    if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
  }
  tiling_ = false;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  tile();
}

void TableView::contentOffsetDidChange() {
  // While counts are stale the stored rows cannot be relied on, so the work is left to the layout
  // that reloadData() requested.
  if (!tiling_ && !countsDirty_) tile();
}

// --- updates ----------------------------------------------------------------------------------

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  ensureData();
  for (auto& ip : paths) {
    measured_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) {
      auto cell = it->second;
      visible_.erase(it);
      // With the old cell gone from visible_, tile() finds the row missing and asks the data
      // source for a new one.
      recycle(cell, ip);
    }
  }
  geometryDirty_ = true;
  tile();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation a) {
  ensureData();
  std::vector<IndexPath> paths;
  auto ds = dataSource();
  for (long s : sections) {
    if (s < 0 || s >= static_cast<long>(sections_.size())) continue;
    auto& sec = sections_[s];
    // Collected with the old count, before it is reread, so cells of rows that no longer exist are
    // recycled as well.
    for (long r = 0; r < sec.rows; ++r) paths.emplace_back(s, r);
    if (sec.header && sec.header->superview().get() == this) sec.header->removeFromSuperview();
    if (sec.footer && sec.footer->superview().get() == this) sec.footer->removeFromSuperview();
    // Dropped so that the next geometry pass or tile asks for fresh ones.
    sec.header = sec.footer = nullptr;
    if (ds) sec.rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
  }
  for (auto& ip : paths) {
    if (auto it = visible_.find(ip); it != visible_.end()) {
      auto cell = it->second;
      visible_.erase(it);
      recycle(cell, ip);
    }
  }
  reloadRowsAtIndexPaths(paths, a);
}

// Moves the state kept for rows at and after fromRow of a section by delta.
void TableView::shiftRows(long section, long fromRow, long delta) {
  // Rebuilds the map, since its keys cannot be changed in place. Inserting at row 2 turns rows 2
  // and 3 into 3 and 4. Deleting row 2 shifts from row 3 by -1, and row 2 must already be erased:
  // emplace does not overwrite, so one of two entries with equal keys would be lost.
  auto shiftMap = [&](auto& map) {
    std::remove_reference_t<decltype(map)> out;
    for (auto& [ip, v] : map) {
      if (ip.section() == section && ip.row() >= fromRow) {
        out.emplace(IndexPath(section, ip.row() + delta), v);
      } else {
        out.emplace(ip, v);
      }
    }
    map = std::move(out);
  };
  shiftMap(visible_);
  shiftMap(measured_);
  std::set<IndexPath> sel;
  for (auto& ip : selected_) {
    sel.insert(ip.section() == section && ip.row() >= fromRow ? IndexPath(section, ip.row() + delta)
                                                              : ip);
  }
  selected_ = std::move(sel);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  ensureData();
  auto sorted = paths;
  // Paths name positions after the insertion, so they are applied in ascending order. Adding rows
  // 1 and 3 to A B C D gives A x B y C D, with both new rows where they were asked for.
  std::sort(sorted.begin(), sorted.end());
  for (auto& ip : sorted) {
    if (ip.section() < 0 || ip.section() >= static_cast<long>(sections_.size())) continue;
    shiftRows(ip.section(), ip.row(), 1);
    sections_[ip.section()].rows += 1;
  }
  // The data source has the last word on the counts.
  if (auto ds = dataSource()) {
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
      sections_[s].rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
    }
  }
  geometryDirty_ = true;
  tile();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  ensureData();
  auto sorted = paths;
  // Here paths name positions before the deletion, so the loop below runs from the end: removing
  // row 3 first leaves row 1 where it was.
  std::sort(sorted.begin(), sorted.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    const IndexPath& ip = *it;
    if (!valid(ip)) continue;
    if (auto v = visible_.find(ip); v != visible_.end()) {
      auto cell = v->second;
      visible_.erase(v);
      recycle(cell, ip);
    }
    measured_.erase(ip);
    selected_.erase(ip);
    // Comes after the erasures above, which free the key that the next row moves into.
    shiftRows(ip.section(), ip.row() + 1, -1);
    sections_[ip.section()].rows -= 1;
  }
  if (auto ds = dataSource()) {
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
      sections_[s].rows = std::max(0L, ds->tableView_numberOfRowsInSection(*this, s));
    }
  }
  geometryDirty_ = true;
  tile();
}

// Has the delegate's heights asked for again at once. The row counts are not reread.
void TableView::endUpdates() {
  measured_.clear();
  geometryDirty_ = true;
  tile();
}

// --- geometry ----------------------------------------------------------------------------------

void TableView::setRowHeight(double h) {
  // A negative value makes the rows automatic unless the delegate gives a height.
  rowHeight_ = h;
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::setEstimatedRowHeight(double h) {
  estimatedRowHeight_ = h;
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double h) {
  sectionHeaderHeight_ = h;
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::setSectionFooterHeight(double h) {
  sectionFooterHeight_ = h;
  geometryDirty_ = true;
  setNeedsLayout();
}

void TableView::setTableHeaderView(ViewPtr view) {
  // The old view is removed only while it is still a child here; it may have been moved to another
  // parent since.
  if (tableHeaderView_ && tableHeaderView_->superview().get() == this) {
    tableHeaderView_->removeFromSuperview();
  }
  tableHeaderView_ = std::move(view);
  // The view's height is read from its frame during the geometry pass, so resizing it later has no
  // effect until something marks the geometry stale again.
  geometryDirty_ = true;
  if (tableHeaderView_) addSubview(tableHeaderView_);
  setNeedsLayout();
}

void TableView::setTableFooterView(ViewPtr view) {
  if (tableFooterView_ && tableFooterView_->superview().get() == this) {
    tableFooterView_->removeFromSuperview();
  }
  tableFooterView_ = std::move(view);
  geometryDirty_ = true;
  if (tableFooterView_) addSubview(tableFooterView_);
  setNeedsLayout();
}

void TableView::setBackgroundView(ViewPtr v) {
  if (backgroundView_ && backgroundView_->superview().get() == this) {
    backgroundView_->removeFromSuperview();
  }
  backgroundView_ = std::move(v);
  // The new view is not added here; tile() inserts it at index 0, behind the cells.
  setNeedsLayout();
}

// Gives an empty rect for a row that does not exist. For automatic rows not yet measured, the size
// and the positions after them rest on estimates.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
  ensureData();
  if (!valid(ip)) return Rect();
  auto& sec = sections_[ip.section()];
  return Rect(0, sec.rowY[ip.row()], bounds().size.width, sec.rowHeight[ip.row()]);
}

Rect TableView::rectForSection(long section) {
  ensureData();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect();
  auto& sec = sections_[section];
  // A section ends where the next one starts, and the last ends above the table footer: content of
  // 500 with a footer of 40 ends it at 460.
  double end =
      section + 1 < static_cast<long>(sections_.size())
          ? sections_[section + 1].top
          : contentSize().height - (tableFooterView_ ? tableFooterView_->frame().size.height : 0);
  return Rect(0, sec.top, bounds().size.width, end - sec.top);
}

Rect TableView::rectForHeaderInSection(long section) {
  ensureData();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect();
  auto& sec = sections_[section];
  return Rect(0, sec.top, bounds().size.width, sec.headerHeight);
}

Rect TableView::rectForFooterInSection(long section) {
  Rect all = rectForSection(section);
  if (section < 0 || section >= static_cast<long>(sections_.size())) return Rect();
  double h = sections_[section].footerHeight;
  // Counted back from the section's end: a section from 100 to 300 with a footer of 20 puts it at
  // 280.
  return Rect(0, graphics::maxY(all) - h, all.size.width, h);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  ensureData();
  if (p.x < 0 || p.x >= bounds().size.width) return std::nullopt;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    auto& sec = sections_[s];
    for (long r = 0; r < sec.rows; ++r) {
      // The lower edge belongs to the next row: with rows at 0 and 44, each 44 high, y 44 finds
      // the second. Headers, footers and gaps match no row.
      if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeight[r]) {
        return IndexPath(static_cast<long>(s), r);
      }
    }
  }
  return std::nullopt;
}

// Searches only the cells in use and does not bring the layout up to date, so a recycled cell
// gives no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  for (auto& [ip, c] : visible_) {
    if (c.get() == cell) return ip;
  }
  return std::nullopt;
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& ip) {
  // Needs tile() and not just ensureData(), because the answer is a cell and cells exist only
  // after tiling.
  if (countsDirty_ || geometryDirty_) tile();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellPtr> TableView::visibleCells() {
  if (countsDirty_ || geometryDirty_) tile();
  std::vector<TableViewCellPtr> out;
  for (auto& [ip, c] : visible_) {
    if (!c->isHidden()) out.push_back(c);
  }
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  if (countsDirty_ || geometryDirty_) tile();
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

// Returns null when no view has been made for the section yet; one that has scrolled out of sight
// is still returned.
ViewPtr TableView::headerViewForSection(long section) {
  ensureData();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return nullptr;
  return sections_[section].header;
}

ViewPtr TableView::footerViewForSection(long section) {
  ensureData();
  if (section < 0 || section >= static_cast<long>(sections_.size())) return nullptr;
  return sections_[section].footer;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position,
                                       bool animated) {
  // Called before the check because it runs ensureData(), and valid() relies on current counts.
  Rect r = rectForRowAtIndexPath(ip);
  if (!valid(ip)) {
    os::log("UITableView: no row %@ to scroll to", ip.description());
    return;
  }
  EdgeInsets in = adjustedContentInset();
  double h = bounds().size.height;
  Point o = contentOffset();
  switch (position) {
    case TableViewScrollPosition::None: {
      // Moves as little as possible. Without insets, an offset of 0 and a height of 400, a row
      // from 380 to 424 scrolls to 24; a row already fully in view moves nothing.
      double visTop = o.y + in.top, visBottom = o.y + h - in.bottom;
      if (r.origin.y < visTop) {
        o.y = r.origin.y - in.top;
      } else if (graphics::maxY(r) > visBottom) {
        o.y = graphics::maxY(r) - h + in.bottom;
      }
      break;
    }
    case TableViewScrollPosition::Top:
      o.y = r.origin.y - in.top;
      break;
    case TableViewScrollPosition::Middle:
      o.y = graphics::midY(r) - h / 2;
      break;
    case TableViewScrollPosition::Bottom:
      o.y = graphics::maxY(r) - h + in.bottom;
      break;
  }
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Keeps rows near either end from scrolling past the content. std::clamp requires the lower
  // limit not to exceed the upper one.
  o.y = std::clamp(o.y, lo.y, hi.y);
  if (o != contentOffset()) setContentOffset(o, animated);
}

void TableView::scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position,
                                                           bool animated) {
  if (selected_.empty()) return;
  ensureData();
  EdgeInsets in = adjustedContentInset();
  const double top = contentOffset().y + in.top;
  const double bottom = contentOffset().y + bounds().size.height - in.bottom;
  // Rows are compared by the edge that matches the position: tops by default, middles for Middle,
  // bottoms for Bottom.
  double target = top;
  if (position == TableViewScrollPosition::Middle) target = (top + bottom) / 2;
  if (position == TableViewScrollPosition::Bottom) target = bottom;
  std::optional<IndexPath> nearest;
  double best = 0;
  for (const IndexPath& ip : selected_) {
    if (!valid(ip)) continue;
    Rect r = rectForRowAtIndexPath(ip);
    double at = r.origin.y;
    if (position == TableViewScrollPosition::Middle) at = graphics::midY(r);
    if (position == TableViewScrollPosition::Bottom) at = graphics::maxY(r);
    double distance = std::abs(at - target);
    // The comparison is strict, so of two rows equally far away the earlier one wins.
    if (!nearest || distance < best) {
      nearest = ip;
      best = distance;
    }
  }
  if (nearest) scrollToRowAtIndexPath(*nearest, position, animated);
}

// --- selection ---------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // The set is ordered, so with several rows selected this is the first in the table, not the
  // latest chosen.
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  return {selected_.begin(), selected_.end()};
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                     TableViewScrollPosition position) {
  ensureData();
  // No path means clear the selection, even when several rows may be selected. The delegate is not
  // told about changes made here.
  if (!allowsMultipleSelection_ || !ip) {
    // Loops over a copy because deselecting erases from selected_.
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (ip && old == *ip) continue;
      deselectRowAtIndexPath(old, animated);
    }
  }
  // Checked after the loop, so a path outside the table still clears the previous single
  // selection.
  if (!ip || !valid(*ip)) return;
  selected_.insert(*ip);
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

// The path a tap takes, with the delegate involved. It may veto the row by returning nothing, or
// name a different one, which is why the result is validated again.
void TableView::selectByUser(const IndexPath& tapped) {
  auto d = tableDelegate();
  std::optional<IndexPath> ip = tapped;
  if (d) ip = d->tableView_willSelectRowAtIndexPath(*this, tapped);
  if (!ip || !valid(*ip)) return;
  // With multiple selection, tapping a selected row turns it off.
  if (allowsMultipleSelection_ && selected_.count(*ip)) {
    deselectRowAtIndexPath(*ip, false);
    if (d) d->tableView_didDeselectRowAtIndexPath(*this, *ip);
    return;
  }
  if (!allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (old == *ip) continue;
      deselectRowAtIndexPath(old, false);
      if (d) d->tableView_didDeselectRowAtIndexPath(*this, old);
    }
  }
  selected_.insert(*ip);
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true, false);
  // Called last, so the delegate sees the finished selection and the cell already updated.
  if (d) d->tableView_didSelectRowAtIndexPath(*this, *ip);
}

void TableView::touchesBegan(const TouchSet& touches, const Event* event) {
  ScrollView::touchesBegan(touches, event);
  touchRow_.reset();
  // A touch while the list is still decelerating picks no row.
  if (touches.empty() || !allowsSelection_ || isDecelerating()) return;
  auto ip = indexPathForRowAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  auto d = tableDelegate();
  if (d && !d->tableView_shouldHighlightRowAtIndexPath(*this, *ip)) return;
  // Remembered only after the delegate agrees to the highlight, so refusing the highlight also
  // prevents the selection in touchesEnded().
  touchRow_ = ip;
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setHighlighted(true, false);
}

void TableView::touchesMoved(const TouchSet& touches, const Event* event) {
  ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  if (!touchRow_ || touches.empty()) return;
  IndexPath ip = *touchRow_;
  // Forgotten before the selection runs, so the delegate's callbacks do not meet a touch that is
  // already over.
  touchRow_.reset();
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setHighlighted(false, false);
  // The row is looked up again where the finger lifts; ending on another row, or off the rows,
  // selects nothing.
  auto now = indexPathForRowAtPoint(touches.front()->locationInView(this));
  if (now && *now == ip) selectByUser(ip);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event* event) {
  ScrollView::touchesCancelled(touches, event);
  // Takes the highlight off without selecting, and forgets the row so that a later end of touch
  // finds none.
  if (!touchRow_) return;
  if (auto it = visible_.find(*touchRow_); it != visible_.end()) {
    it->second->setHighlighted(false, false);
  }
  touchRow_.reset();
}

}  // namespace os::ui
