/*
 * Exercises a table view inside a real window: which cells it asks for, how it reuses them, how
 * taps become selections, and how row heights, headers and footers add up to the content size.
 * Rows and Sections act as data source and delegate and count or record what the table asks of
 * them. The fixture lays the table out before a test body starts, so the counters already hold the
 * first screenful. Expected positions are worked out from the row heights, 44 points unless a test
 * changes them.
 */
#include "os/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Control.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// One section of texts, serving as data source and delegate at once. The tests change its fields
// and then make the table ask again by scrolling, reloading or editing rows.
struct Rows : TableViewDataSource, TableViewDelegate {
  std::vector<std::string> rows;
  long configureBelow = 1 << 30;  // rows from here on are left as dequeued
  // Counts requests, not cells made: a reused cell adds one as well.
  int cellRequests = 0;
  std::vector<std::string> events;
  // Empty by default, in which case the height method returns nullopt and the table falls back to
  // its own row height.
  std::function<std::optional<double>(const IndexPath&)> height;

  long tableView_numberOfRowsInSection(TableView&, long) override {
    return static_cast<long>(rows.size());
  }
  TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    ++cellRequests;
    auto cell = tv.dequeueReusableCellWithIdentifier("Cell", ip);
    // The cell is null when "Cell" is not registered with the table. A row at or past
    // configureBelow keeps whatever text its cell last had.
    if (cell && ip.row() < configureBelow) cell->textLabel()->setText(rows[ip.row()]);
    return cell;
  }
  std::optional<double> tableView_heightForRowAtIndexPath(TableView&,
                                                          const IndexPath& ip) override {
    return height ? height(ip) : std::nullopt;
  }
  void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    events.push_back("select " + std::to_string(ip.row()));
  }
  void tableView_didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    events.push_back("deselect " + std::to_string(ip.row()));
  }
};

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // 440 points hold exactly ten rows of 44, the number many expectations below rest on.
    table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
    // With no automatic inset, offset 0 puts row 0 at the table's top edge, and the offsets below
    // are plain multiples of the row height.
    table->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
    table->registerClass<TableViewCell>("Cell");
    rows = std::make_shared<Rows>();
    for (int i = 0; i < 100; ++i) rows->rows.push_back("row " + std::to_string(i));
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    // This layout asks for the first ten cells, so cellRequests is 10 before the test itself does
    // anything.
    window->layoutIfNeeded();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  // Texts in the order of the visible index paths. It reads the cells as they are and so also
  // shows text left over from an earlier row.
  std::vector<std::string> visibleTexts() {
    std::vector<std::string> out;
    for (auto& ip : table->indexPathsForVisibleRows()) {
      out.push_back(table->cellForRowAtIndexPath(ip)->textLabel()->text());
    }
    return out;
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TableView> table;
  std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, CellsAreMadeForTheVisibleRowsOnly) {
  EXPECT_EQ(rows->cellRequests, 10);
  EXPECT_EQ(table->visibleCells().size(), 10u);
  // 100 rows of 44 points: rows without a cell count towards the height too.
  EXPECT_EQ(table->contentSize().height, 4400);
  auto paths = table->indexPathsForVisibleRows();
  EXPECT_EQ(paths.front(), IndexPath(0, 0));
  EXPECT_EQ(paths.back(), IndexPath(0, 9));
  // Row 50 is out of view. Asking for its cell gives null and does not make one.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 50)), nullptr);
  // Row 3 starts at 3 * 44 = 132.
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 3)), Rect(0, 132, 320, 44));
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 3))->frame(), Rect(0, 132, 320, 44));
}

TEST_F(TableViewTest, ReusedCellsKeepTheirStaleStateUntilConfigured) {
  // Cells are told apart by address, which shows whether the same objects come back.
  std::set<TableViewCell*> first;
  for (auto& c : table->visibleCells()) first.insert(c.get());
  table->cellForRowAtIndexPath(IndexPath(0, 0))
      ->setAccessoryType(TableViewCellAccessoryType::Checkmark);

  // Rows from 10 on are handed out as dequeued, without configuring.
  rows->configureBelow = 10;
  // 440 points are ten rows, so rows 0-9 all leave and rows 10-19 all come in with one move.
  table->setContentOffset({0, 440});
  auto cells = table->visibleCells();
  ASSERT_EQ(cells.size(), 10u);
  std::set<TableViewCell*> second;
  for (auto& c : cells) second.insert(c.get());
  EXPECT_EQ(first, second) << "scrolled-in rows reuse the cells that scrolled out";
  // Ten for the first screen and ten for the second: reuse saves making cells, not asking for
  // them.
  EXPECT_EQ(rows->cellRequests, 20);

  // The reused cells still show rows 0-9.
  std::vector<std::string> texts = visibleTexts();
  // Compared without order, as it does not matter which old cell lands on which new row. A
  // multiset would also reveal a text shown twice.
  std::multiset<std::string> shown(texts.begin(), texts.end()), old;
  for (int i = 0; i < 10; ++i) old.insert("row " + std::to_string(i));
  EXPECT_EQ(shown, old);
  int checked = 0;
  // Each comparison adds 0 or 1. The checkmark set on row 0's cell travels with that cell to its
  // new row.
  for (auto& c : cells) checked += c->accessoryType() == TableViewCellAccessoryType::Checkmark;
  EXPECT_EQ(checked, 1);

  // Configured again, they show their own rows.
  rows->configureBelow = 1 << 30;
  table->reloadData();
  EXPECT_EQ(visibleTexts().front(), "row 10");
  EXPECT_EQ(visibleTexts().back(), "row 19");
}

TEST_F(TableViewTest, TappingARowSelectsItThroughHitTesting) {
  auto cell2 = table->cellForRowAtIndexPath(IndexPath(0, 2));
  ASSERT_TRUE(os::testing::tap(cell2));
  EXPECT_EQ(rows->events, (std::vector<std::string>{"select 2"}));
  EXPECT_TRUE(cell2->isSelected());
  EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));

  ASSERT_TRUE(os::testing::tap(table->cellForRowAtIndexPath(IndexPath(0, 5))));
  // With single selection the old row is deselected first, and the delegate hears of that before
  // the new selection.
  EXPECT_EQ(rows->events, (std::vector<std::string>{"select 2", "deselect 2", "select 5"}));
  EXPECT_FALSE(cell2->isSelected());

  // A drag is not a tap.
  rows->events.clear();
  os::testing::dragScrollView(table, {0, 100});
  os::testing::releaseScrollView(table);
  EXPECT_TRUE(rows->events.empty());

  // A control inside a cell takes its own tap; the row is not selected.
  auto button = std::make_shared<Control>(Rect(0, 0, 40, 40));
  // Row 7 spans 308 to 352, inside the 440 points shown, so it has a cell to put the control in.
  auto cell7 = table->cellForRowAtIndexPath(IndexPath(0, 7));
  cell7->contentView()->addSubview(button);
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_TRUE(rows->events.empty());
}

TEST_F(TableViewTest, PointsAndCellsMapToIndexPaths) {
  // Row 2 covers 88 to 132, which includes y = 100.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 100}), IndexPath(0, 2));
  // 5000 lies below the content's end at 4400, so no row is found, not the last one.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 5000}), std::nullopt);
  auto cell = table->cellForRowAtIndexPath(IndexPath(0, 4));
  EXPECT_EQ(table->indexPathForCell(cell), IndexPath(0, 4));
  table->scrollToRowAtIndexPath(IndexPath(0, 50), TableViewScrollPosition::Top, false);
  // 50 * 44 = 2200 puts the top of row 50 at the table's top edge.
  EXPECT_EQ(table->contentOffset().y, 2200);
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), IndexPath(0, 50));
  table->scrollToRowAtIndexPath(IndexPath(0, 99), TableViewScrollPosition::Top, false);
  // Row 99 starts at 4356, but the last offset that still fills the table is 3960.
  EXPECT_EQ(table->contentOffset().y, 4400 - 440) << "clamped to the end";
}

TEST_F(TableViewTest, ScrollingToTheNearestSelectedRow) {
  // Rows are 44 high, the table 440: ten rows show.
  struct Case {
    // The rows selected before the scroll. More than one entry also switches multiple selection on
    // for the case.
    std::vector<long> selected;
    // Where the table stands before the call; with several rows selected it decides which one is
    // nearest.
    double startOffset;
    TableViewScrollPosition position;
    // The content offset expected afterwards.
    double offset;
    const char* what;
  };
  // Row 30 spans 1320 to 1364. Top gives 1320; Middle puts its centre, 1342, at half the table's
  // height: 1342 - 220 = 1122; Bottom gives 1364 - 440 = 924. With rows 10 and 60 selected and the
  // offset at 2200, row 60 starts at 2640, right at the visible end, while row 10 ended at 484, so
  // row 60 wins. From offset 0 the visible end is 440, where row 10 starts, so row 10 wins.
  const std::vector<Case> cases = {
      {{}, 0, TableViewScrollPosition::Top, 0, "nothing selected: nothing moves"},
      {{30}, 0, TableViewScrollPosition::Top, 30 * 44, "the one selected row to the top"},
      {{30}, 0, TableViewScrollPosition::Middle, 30 * 44 + 22 - 220, "to the middle"},
      {{30}, 0, TableViewScrollPosition::Bottom, 31 * 44 - 440, "to the bottom"},
      {{30}, 0, TableViewScrollPosition::None, 31 * 44 - 440, "None: just into view"},
      {{99}, 0, TableViewScrollPosition::Top, 4400 - 440, "clamped to the end"},
      {{10, 60}, 50 * 44, TableViewScrollPosition::Top, 60 * 44, "nearest to the visible top"},
      {{10, 60}, 0, TableViewScrollPosition::Top, 10 * 44, "nearest from the start"},
      {{10, 60},
       40 * 44,
       TableViewScrollPosition::Bottom,
       61 * 44 - 440,
       "nearest to the visible bottom"},
  };
  for (const Case& c : cases) {
    // Must come before the selections: with single selection, choosing row 60 would drop row 10.
    table->setAllowsMultipleSelection(c.selected.size() > 1);
    // The table is shared by the cases, so the selection left by the previous one is removed
    // first.
    for (const IndexPath& ip : table->indexPathsForSelectedRows())
      table->deselectRowAtIndexPath(ip, false);
    for (long row : c.selected)
      table->selectRowAtIndexPath(IndexPath(0, row), false, TableViewScrollPosition::None);
    // Set after the selections, so that the case starts from its own offset wherever the table
    // stood before.
    table->setContentOffset({0, c.startOffset}, false);
    table->scrollToNearestSelectedRowAtScrollPosition(c.position, false);
    EXPECT_EQ(table->contentOffset().y, c.offset) << c.what;
  }
  // Selecting and deselecting from code leaves the delegate uncalled, unlike a tap.
  EXPECT_TRUE(rows->events.empty()) << "no delegate calls";
}

TEST_F(TableViewTest, InsertingAndDeletingRowsMovesTheCells) {
  auto cell1 = table->cellForRowAtIndexPath(IndexPath(0, 1));
  // The data changes before the table is told, so the count the table reads next, 99, already
  // matches the deletion.
  rows->rows.erase(rows->rows.begin());
  table->deleteRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::None);
  EXPECT_EQ(table->numberOfRowsInSection(0), 99);
  // The cell is the same object moved up one row; it keeps its text "row 1", which now belongs to
  // row 0.
  EXPECT_EQ(table->indexPathForCell(cell1), IndexPath(0, 0));
  EXPECT_EQ(visibleTexts().front(), "row 1");

  rows->rows.insert(rows->rows.begin(), "new");
  table->insertRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::None);
  // The insertion at the top pushes the same cell back down to row 1.
  EXPECT_EQ(table->indexPathForCell(cell1), IndexPath(0, 1));
  EXPECT_EQ(visibleTexts().front(), "new");
  EXPECT_EQ(table->visibleCells().size(), 10u);
}

// A cell that reports a height of the test's choosing when measured, which makes automatic heights
// predictable.
struct TallCell : TableViewCell {
  using TableViewCell::TableViewCell;
  double wanted = 44;
  // Keeps the width it is offered; only the height is the cell's own.
  Size sizeThatFits(Size s) const override { return {s.width, wanted}; }
};

TEST_F(TableViewTest, AutomaticHeightsAreMeasuredFromTheShownCells) {
  auto tv = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  tv->registerClass<TallCell>("Tall");
  struct Source : TableViewDataSource {
    long tableView_numberOfRowsInSection(TableView&, long) override { return 50; }
    TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
      // The downcast holds because "Tall" is registered with TallCell in both tables that use this
      // source.
      auto c = std::static_pointer_cast<TallCell>(t.dequeueReusableCellWithIdentifier("Tall", ip));
      // Heights repeat as 60, 70, 80: row 0 is 60, row 1 is 70, row 2 is 80, row 3 is 60 again.
      // The height must be set before the cell is returned, as the table measures it afterwards.
      c->wanted = 60 + 10 * (ip.row() % 3);
      return c;
    }
  };
  auto src = std::make_shared<Source>();
  tv->setDataSource(src);
  tv->setRowHeight(kTableViewAutomaticDimension);
  // Differs from each of the real heights, so an estimate cannot pass for a measured row.
  tv->setEstimatedRowHeight(50);
  window->addSubview(tv);
  window->layoutIfNeeded();
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(0, 0)).size.height, 60);
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(0, 1)).size.height, 70);
  // The measured rows 0 and 1 come first: 60 + 70 = 130. With estimates it would be 100.
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(0, 2)).origin.y, 130);
  // Rows not shown yet count with their estimate.
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(0, 40)).size.height, 50);
  // Going through the cells checks that the frames on screen follow the measured heights, not only
  // the rects the table reports.
  for (auto& c : tv->visibleCells()) {
    auto ip = tv->indexPathForCell(c);
    ASSERT_TRUE(ip);
    EXPECT_EQ(c->frame().size.height, 60 + 10 * (ip->row() % 3));
  }

  // Without estimates every row is measured up front.
  auto exact = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  exact->registerClass<TallCell>("Tall");
  exact->setDataSource(src);
  exact->setRowHeight(kTableViewAutomaticDimension);
  // An estimate of 0 turns estimating off, so the content height has to be exact from the first
  // layout.
  exact->setEstimatedRowHeight(0);
  window->addSubview(exact);
  window->layoutIfNeeded();
  double total = 0;
  // 16 full rounds of 60 + 70 + 80 make 3360, and rows 48 and 49 add 60 and 70: 3490 in total.
  for (int r = 0; r < 50; ++r) total += 60 + 10 * (r % 3);
  EXPECT_EQ(exact->contentSize().height, total);
}

TEST_F(TableViewTest, DelegateHeightsHeadersAndTableHeaderShapeTheContent) {
  // Row 1 gets no height and the others 50. The zero is a real height, unlike nullopt, which would
  // mean the table's default.
  rows->height = [](const IndexPath& ip) -> std::optional<double> {
    return ip.row() == 1 ? 0.0 : 50.0;
  };
  auto header = std::make_shared<View>(Rect(0, 0, 10, 30));
  // Only the header's height of 30 counts; the table stretches its width from 10 to 320.
  table->setTableHeaderView(header);
  // The first layout used heights of 44, so the table has to ask for them again.
  table->reloadData();
  window->layoutIfNeeded();
  EXPECT_EQ(header->frame(), Rect(0, 0, 320, 30));
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)), Rect(0, 30, 320, 50));
  // 30 for the header, 50 for row 0 and nothing for row 1.
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 2)).origin.y, 80);
  // A row of no height still gets its cell while in view.
  EXPECT_NE(table->cellForRowAtIndexPath(IndexPath(0, 1)), nullptr);
  // 99 rows of 50 and the header make 4980; the row of no height adds nothing.
  EXPECT_EQ(table->contentSize().height, 30 + 99 * 50);
}

TEST_F(TableViewTest, DequeueWithoutARegistration) {
  // Both forms give null for an unknown identifier, so a data source has to check or register
  // first.
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Nothing"), nullptr);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Nothing", IndexPath(0, 0)), nullptr);
  // The ten cells made so far are all on screen, so this one comes from the registration, not from
  // reuse.
  auto made = table->dequeueReusableCellWithIdentifier("Cell");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->reuseIdentifier(), "Cell");
  // The factory names no reuse identifier; the table gives the cell the one it was registered
  // under, as checked below.
  table->registerNib([] { return std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle); },
                     "Scene");
  auto scene = table->dequeueReusableCellWithIdentifier("Scene", IndexPath(0, 0));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->style(), TableViewCellStyle::Subtitle);
  EXPECT_EQ(scene->reuseIdentifier(), "Scene");
  EXPECT_EQ(scene->contentView()->className(), "UITableViewCellContentView");
  // A cell dequeued for an index path already has the row's size, before any layout.
  EXPECT_EQ(scene->frame().size, (Size{320, 44}));
}

// Three sections with an empty one in the middle. Section 0 alone has a header view and section 2
// alone a footer title, so that each kind is seen next to sections without it.
struct Sections : TableViewDataSource, TableViewDelegate {
  std::vector<long> counts{3, 0, 2};
  int headerViewsMade = 0;
  int requests = 0;
  long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(counts.size()); }
  long tableView_numberOfRowsInSection(TableView&, long s) override { return counts[s]; }
  TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    ++requests;
    // This source's table has no registration for "Cell", so the first requests return null and
    // the cell is made here.
    auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "Cell");
    cell->textLabel()->setText(std::to_string(ip.section()) + "." + std::to_string(ip.row()));
    return cell;
  }
  std::optional<std::string> tableView_titleForFooterInSection(TableView&, long s) override {
    if (s == 2) return std::string("end");
    return std::nullopt;
  }
  ViewPtr tableView_viewForHeaderInSection(TableView&, long s) override {
    if (s != 0) return nullptr;
    // Counts the views handed out; the test expects one, so the table must keep the view and not
    // ask again.
    ++headerViewsMade;
    return std::make_shared<View>(Rect(0, 0, 1, 40));
  }
};

TEST_F(TableViewTest, GroupedSectionsWithHeaderViewsAndTitles) {
  auto tv = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableViewStyle::Grouped);
  tv->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
  auto src = std::make_shared<Sections>();
  tv->setDataSource(src);
  tv->setDelegate(src);
  window->addSubview(tv);
  window->layoutIfNeeded();
  EXPECT_EQ(tv->style(), TableViewStyle::Grouped);
  EXPECT_EQ(tv->numberOfSections(), 3);
  EXPECT_EQ(tv->numberOfRowsInSection(1), 0);
  // Section 0: its header view's 40 points, 3 rows, an 18-point gap as footer.
  EXPECT_EQ(tv->rectForHeaderInSection(0), Rect(0, 0, 320, 40));
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(0, 0)).origin.y, 40);
  // 40 + 132 + 18 = 190 points for the whole section.
  EXPECT_EQ(tv->rectForSection(0).size.height, 40 + 3 * 44 + 18);
  // Section 2 has a title footer.
  EXPECT_EQ(tv->rectForFooterInSection(2).size.height, 28);
  auto header = tv->headerViewForSection(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->superview(), tv);
  EXPECT_EQ(header->frame(), Rect(0, 0, 320, 40));
  EXPECT_EQ(src->headerViewsMade, 1);
  auto footer = std::dynamic_pointer_cast<Label>(tv->footerViewForSection(2));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->text(), "end");
  EXPECT_EQ(tv->visibleCells().size(), 5u);
  // The last path is row 1 of section 2; the empty section 1 adds no path in between.
  EXPECT_EQ(tv->indexPathsForVisibleRows().back(), IndexPath(2, 1));

  // Reloading one row asks for that row only; its old cell goes back to the pool.
  int before = src->requests;
  auto old = tv->cellForRowAtIndexPath(IndexPath(0, 1));
  tv->reloadRowsAtIndexPaths({IndexPath(0, 1)}, TableViewRowAnimation::None);
  EXPECT_EQ(src->requests, before + 1);
  // The old cell has to reach the pool before the source is asked. As the five cells are all on
  // screen until then, it is the only one the pool can offer.
  EXPECT_EQ(tv->cellForRowAtIndexPath(IndexPath(0, 1)), old) << "the pool hands it back";
  EXPECT_EQ(tv->cellForRowAtIndexPath(IndexPath(0, 1))->detailTextLabel()->text(), "");
}

TEST(TableViewCellTest, DefaultStylesHaveTheirLabels) {
  auto plain = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "a");
  // Default has no detail label and returns null; Subtitle below has one.
  EXPECT_EQ(plain->detailTextLabel(), nullptr);
  plain->textLabel()->setText("Title");
  plain->imageView();
  EXPECT_TRUE(plain->textLabel()->isDescendantOfView(plain->contentView().get()));
  auto sub = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "b");
  ASSERT_NE(sub->detailTextLabel(), nullptr);
  sub->textLabel()->setText("Title");
  sub->detailTextLabel()->setText("Detail");
  sub->setFrame(Rect(0, 0, 320, 60));
  // The labels get their places during layout, so their frames are compared only after it.
  sub->layoutIfNeeded();
  EXPECT_LT(sub->textLabel()->frame().origin.y, sub->detailTextLabel()->frame().origin.y);
  sub->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
  sub->layoutIfNeeded();
  // The accessory takes its room from the content view, which no longer spans the full 320 points.
  EXPECT_LT(sub->contentView()->frame().size.width, 320);
  // A cell offered a height of 0 still asks for at least 44, the standard row height.
  EXPECT_GE(sub->sizeThatFits({320, 0}).height, 44);
}

// A cell from a nib holds the nib's views itself; the content view the cell
// makes goes below them (above the background), so a control of the nib
// takes its tap and the rest of the row still selects it.
TEST(TableViewCellTest, ANibsViewsLieAboveTheContentViewAndTakeTheirTaps) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  table->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
  int used = 0;
  // The factory stands in for a nib: it builds the cell with its background, label and control
  // already inside, but no content view.
  table->registerNib(
      [&used] {
        auto cell = std::make_shared<TableViewCell>(Rect(0, 0, 320, 44));
        cell->setBackgroundView(std::make_shared<View>());
        cell->addSubview(std::make_shared<Label>(Rect(15, 0, 200, 44)));
        // Spans x from 260 to 310, clear of the label, which ends at 215.
        auto use = std::make_shared<Control>(Rect(260, 7, 50, 30));
        use->addTarget(
            nullptr, [&used](Control&, const Event*) { ++used; }, kControlEventTouchUpInside);
        cell->addSubview(use);
        return cell;
      },
      "Cell");
  // Rows sets textLabel on the cells it dequeues, so the content view comes into play although the
  // factory added none.
  auto rows = std::make_shared<Rows>();
  rows->rows = {"a", "b"};
  table->setDataSource(rows);
  table->setDelegate(rows);
  window->addSubview(table);
  window->layoutIfNeeded();

  auto cell = table->cellForRowAtIndexPath(IndexPath(0, 0));
  ASSERT_NE(cell, nullptr);
  // Subviews run from back to front: background, content view, label, control. Were the content
  // view last, it would cover the control.
  const auto& views = cell->subviews();
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[0], cell->backgroundView());
  EXPECT_EQ(views[1], cell->contentView());
  EXPECT_EQ(views[2]->className(), "UILabel");
  auto use = std::dynamic_pointer_cast<Control>(views[3]);
  ASSERT_NE(use, nullptr);

  EXPECT_TRUE(os::testing::tap(use));
  EXPECT_EQ(used, 1);
  EXPECT_TRUE(rows->events.empty()) << "the control's tap selects no row";
  EXPECT_TRUE(os::testing::tap(cell));
  EXPECT_EQ(rows->events, std::vector<std::string>{"select 0"});
  // Still 1: the tap on the row did not reach the control as well.
  EXPECT_EQ(used, 1);
  // A plain TEST has no fixture to do this, so a test that opens a window cleans up itself.
  os::testing::resetUI();
  os::testing::discardPendingWork();
}

}  // namespace
