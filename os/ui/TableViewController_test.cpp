/*
 * Checks that a table controller loads its table once, serves it rows and hears of selections, and
 * what happens without an owner. TextList overrides the row and selection callbacks and writes
 * each call to events, which the tests read back. The fixture only cleans up after each test.
 */
#include "os/ui/TableViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// A list of texts, one section; records what the table asked and when the
// view loaded.
struct TextList : TableViewController {
  std::vector<std::string> rows{"a", "b", "c"};
  std::vector<std::string> events;

  void viewDidLoad() override {
    events.push_back("viewDidLoad");
    // loadView has already set the table by now, so this read returns it and starts no second
    // load.
    tableView()->setRowHeight(30);
  }
  long tableView_numberOfRowsInSection(TableView&, long) override {
    events.push_back("rows");
    return static_cast<long>(rows.size());
  }
  TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    // No class is registered for "text", so this is null until a cell with that identifier can be
    // reused.
    auto cell = tv.dequeueReusableCellWithIdentifier("text");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "text");
    cell->textLabel()->setText(rows[ip.row()]);
    return cell;
  }
  void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    events.push_back("select " + std::to_string(ip.row()));
  }
};

class TableViewControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
};

TEST_F(TableViewControllerTest, ReadingTheTableLoadsItOnceAndRunsViewDidLoad) {
  auto list = std::make_shared<TextList>();
  EXPECT_FALSE(list->isViewLoaded());
  auto table = list->tableView();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(list->isViewLoaded());
  EXPECT_EQ(list->view(), table);
  EXPECT_EQ(list->tableView(), table);
  // One entry although the table was read more than once, and no "rows" entry before the table is
  // in a window.
  EXPECT_EQ(list->events, std::vector<std::string>{"viewDidLoad"});
  EXPECT_EQ(table->rowHeight(), 30);  // viewDidLoad saw the table
  EXPECT_EQ(table->frame(), Screen::mainScreen().bounds());
  EXPECT_EQ(table->autoresizingMask(), kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  EXPECT_EQ(table->style(), TableViewStyle::Plain);
  // This temporary has no owner, which does not matter here: reading the style loads no view.
  EXPECT_EQ(TableViewController(TableViewStyle::Grouped).tableViewStyle(), TableViewStyle::Grouped);
}

TEST_F(TableViewControllerTest, TheTableAsksTheControllerForRowsAndReportsSelection) {
  auto list = std::make_shared<TextList>();
  auto table = list->tableView();
  // The two base subobjects have addresses of their own; the casts pick the one the table points
  // to.
  EXPECT_EQ(table->dataSource().get(), static_cast<TableViewDataSource*>(list.get()));
  EXPECT_EQ(table->tableDelegate().get(), static_cast<TableViewDelegate*>(list.get()));
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  // Replaces the screen's size with a known one: three rows of 30 need 90 of the 480 points, so
  // all three show.
  table->setFrame(Rect(0, 0, 320, 480));
  window->addSubview(table);
  window->layoutIfNeeded();
  ASSERT_EQ(table->visibleCells().size(), 3u);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 1))->textLabel()->text(), "b");
  os::testing::tap(table->cellForRowAtIndexPath(IndexPath(0, 2)));
  // Only the last entry is compared, since layout has added "rows" entries before it.
  EXPECT_EQ(list->events.back(), "select 2");
}

TEST_F(TableViewControllerTest, TheBaseControllerServesAnEmptyTable) {
  auto plain = std::make_shared<TableViewController>();
  EXPECT_EQ(plain->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(plain->tableView()->numberOfSections(), 1);
}

TEST_F(TableViewControllerTest, AControllerWithoutAnOwnerGetsATableWithoutDataSource) {
  // On the stack there is no shared_ptr, so loadView takes its logging branch and still sets a
  // table.
  TableViewController unowned;
  auto table = unowned.tableView();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->dataSource(), nullptr);
}

}  // namespace
