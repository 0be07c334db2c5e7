// TableView (UITableView): a scroll view of rows in sections. The data
// source answers the counts and the cells; the delegate (which is also the
// scroll view's delegate) answers heights and header/footer views and
// hears selection.
//
// Cells exist for the visible rows only: when rows scroll out their cells go
// to the reuse pool of their identifier, and dequeueReusableCellWithIdentifier
// hands them out again as they are (stale content included). Data is read
// lazily: reloadData marks it, and the next layout pass, scroll or query
// reads the counts again and asks for the cells of the visible rows.
//
// Heights: the delegate's height for a row, else rowHeight. An automatic
// height (kTableViewAutomaticDimension) is measured from the cell
// (systemLayoutSizeFittingSize at the table's width) when the row is shown;
// until then the row counts with its estimate (the delegate's, else
// estimatedRowHeight; with an estimate of 0 every row is measured up front).
//
// A tap on a row (a touch that goes down and up on the same row and is not
// taken by a drag) highlights it while down, then selects it: the delegate's
// willSelect may redirect or refuse, the previous selection is deselected
// (didDeselect) unless multiple selection is on, then didSelect.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/ui/CellReusePool.h"
#include "os/ui/IndexPath.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableViewCell.h"

namespace os::ui {

class TableView;

inline constexpr double kTableViewAutomaticDimension = -1;

enum class TableViewStyle : int { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation : int {
  Fade = 0,
  Right = 1,
  Left = 2,
  Top = 3,
  Bottom = 4,
  None = 5,
  Middle = 6,
  Automatic = 100,
};

// UITableViewDataSource.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfSectionsInTableView(TableView&) { return 1; }
  virtual long tableView_numberOfRowsInSection(TableView&, long section) = 0;
  virtual TableViewCellPtr tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
  virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView&, long) {
    return std::nullopt;
  }
  virtual std::optional<std::string> tableView_titleForFooterInSection(TableView&, long) {
    return std::nullopt;
  }
};

// UITableViewDelegate: every operation optional (nullopt / nullptr: not
// answered).
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_estimatedHeightForRowAtIndexPath(TableView&,
                                                                           const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView&, long) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForFooterInSection(TableView&, long) {
    return std::nullopt;
  }
  virtual ViewPtr tableView_viewForHeaderInSection(TableView&, long) { return nullptr; }
  virtual ViewPtr tableView_viewForFooterInSection(TableView&, long) { return nullptr; }
  virtual void tableView_willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void tableView_didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual bool tableView_shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) {
    return true;
  }
  // The row to select instead, or nullopt to select none.
  virtual std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView&,
                                                                      const IndexPath& ip) {
    return ip;
  }
  virtual void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void tableView_didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

  TableViewStyle style() const { return style_; }

  // --- data source and delegate ----------------------------------------------------
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<TableViewDataSource>& ds);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<TableViewDelegate>& d);

  // --- reuse -----------------------------------------------------------------------
  using CellFactory = std::function<TableViewCellPtr(const std::string& reuseIdentifier)>;
  // Cells of a class made with (default style, identifier).
  template <typename T>
  void registerClass(const std::string& reuseIdentifier) {
    registerCellFactory(reuseIdentifier, [](const std::string& id) -> TableViewCellPtr {
      return std::make_shared<T>(TableViewCellStyle::Default, id);
    });
  }
  // A class registered with os/runtime by name (made with its factory).
  // False when there is no such class or it makes no cells.
  bool registerClass(const std::string& className, const std::string& reuseIdentifier);
  // A scene (nib): the function makes its top-level view, which must be a cell.
  void registerNib(std::function<ViewPtr()> instantiate, const std::string& reuseIdentifier);
  void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
  // A waiting cell of that identifier, else a new one from the registration,
  // else nullptr.
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
  // The same, but a missing registration is an error (logged; nullptr).
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                     const IndexPath& indexPath);

  // --- data --------------------------------------------------------------------------
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void reloadSections(const std::vector<long>& sections, TableViewRowAnimation a);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  // Heights are read again at endUpdates.
  void beginUpdates() {}
  void endUpdates();
  long numberOfSections();
  long numberOfRowsInSection(long section);

  // --- geometry ------------------------------------------------------------------------
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double h);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h);
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h);
  const ViewPtr& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(ViewPtr view);
  const ViewPtr& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(ViewPtr view);
  Rect rectForRowAtIndexPath(const IndexPath& ip);
  Rect rectForSection(long section);
  Rect rectForHeaderInSection(long section);
  Rect rectForFooterInSection(long section);
  // The row under a point of the content; nullopt between rows.
  std::optional<IndexPath> indexPathForRowAtPoint(Point p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  std::optional<IndexPath> indexPathForCell(const TableViewCellPtr& c) {
    return indexPathForCell(c.get());
  }
  // The cell of a visible row (nullptr for other rows).
  TableViewCellPtr cellForRowAtIndexPath(const IndexPath& ip);
  std::vector<TableViewCellPtr> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  ViewPtr headerViewForSection(long section);
  ViewPtr footerViewForSection(long section);
  void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated);
  // Scrolls the selected row nearest to the position (to the visible top for
  // Top and None, the visible middle for Middle, the visible bottom for
  // Bottom) to that position, as scrollToRowAtIndexPath does. Nothing moves
  // when no row is selected.
  void scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated);

  // --- appearance (kept) ------------------------------------------------------------------
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  const std::optional<Color>& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<Color> c) { separatorColor_ = std::move(c); }
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets i) { separatorInset_ = i; }
  const ViewPtr& backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewPtr v);

  // --- selection ---------------------------------------------------------------------------
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool b) { allowsSelection_ = b; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool b) { allowsMultipleSelection_ = b; }
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  // Programmatic selection: no delegate calls.
  void selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                            TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& ip, bool animated);
  bool isEditing() const { return editing_; }
  void setEditing(bool e, bool = false) { editing_ = e; }

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  std::string className() const override { return "UITableView"; }

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Section {
    long rows = 0;
    double headerHeight = 0, footerHeight = 0;
    double top = 0;                 // y of the header
    std::vector<double> rowY;       // y of each row
    std::vector<double> rowHeight;  // height of each row
    ViewPtr header, footer;
  };
  void ensureData();
  void readCounts();
  void computeGeometry();
  double heightForRow(const IndexPath& ip, bool* automatic);
  double headerHeight(long section, bool footer);
  ViewPtr makeHeaderFooter(long section, bool footer);
  void tile();
  TableViewCellPtr makeCell(const IndexPath& ip);
  void recycle(const TableViewCellPtr& cell, const IndexPath& ip, bool displayed = true);
  void recycleAll();
  void selectByUser(const IndexPath& ip);
  bool valid(const IndexPath& ip) const;
  void shiftRows(long section, long fromRow, long delta);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  CellReusePool<TableViewCell> reusePool_{"UITableView"};

  bool countsDirty_ = true;
  bool geometryDirty_ = true;
  bool tiling_ = false;
  std::vector<Section> sections_;
  std::map<IndexPath, double> measured_;
  double measuredWidth_ = -1;
  std::map<IndexPath, TableViewCellPtr> visible_;

  double rowHeight_ = 44;
  double estimatedRowHeight_ = kTableViewAutomaticDimension;
  double sectionHeaderHeight_ = kTableViewAutomaticDimension;
  double sectionFooterHeight_ = kTableViewAutomaticDimension;
  ViewPtr tableHeaderView_, tableFooterView_, backgroundView_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  std::optional<Color> separatorColor_;
  EdgeInsets separatorInset_{0, 15, 0, 0};

  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool editing_ = false;
  std::set<IndexPath> selected_;
  std::optional<IndexPath> touchRow_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace os::ui
