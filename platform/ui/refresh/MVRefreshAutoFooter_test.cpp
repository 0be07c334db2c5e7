// The auto-loading footers on tall and short tables in a shown window.
#include "platform/ui/refresh/MVRefreshAutoFooter.h"

#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace refresh_test {
namespace {

using os::testing::advance;
using os::testing::runUntilIdle;

// Each test starts with a tall table whose footer counts its callbacks in loads; tests that need
// the footer on screen at rest call useShortTable.
class AutoFooterTest : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    footer = MVRefreshAutoNormalFooter::footerWithRefreshingBlock([this] { ++loads; });
    setMV_footer(*table, footer);
    runUntilIdle();
  }
  // A short table (3 rows) in place of the tall one, with its own footer.
  void useShortTable() {
    table->removeFromSuperview();
    table = makeTable(3);
    window->addSubview(table);
    // A new footer is made for the new table, while loads goes on counting in the same member.
    footer = MVRefreshAutoNormalFooter::footerWithRefreshingBlock([this] { ++loads; });
    setMV_footer(*table, footer);
    runUntilIdle();
  }
  std::shared_ptr<MVRefreshAutoNormalFooter> footer;
  int loads = 0;
};

TEST_F(AutoFooterTest, KeepsItsHeightInTheBottomInsetAndSitsBelowTheContent) {
  EXPECT_EQ(table->contentInset().bottom, 44);
  // The y is the content height, 880, and the height is the 44 found in the inset.
  EXPECT_EQ(footer->frame(), os::ui::Rect(0, 880, 320, 44));
  EXPECT_EQ(footer->stateLabel()->text(), "Tap or pull up to load more");
  sources[0]->count = 30;
  table->reloadData();
  table->layoutIfNeeded();
  // 30 rows of 44 end at 1320, and the footer has followed without being set again.
  EXPECT_EQ(footer->frame().origin.y, 1320);
  setMV_footer(*table, nullptr);
  EXPECT_EQ(table->contentInset().bottom, 0);

  auto hidden = MVRefreshAutoNormalFooter::footerWithRefreshingBlock(nullptr);
  // Hidden before it is attached, so the height must never enter the inset.
  hidden->setHidden(true);
  setMV_footer(*table, hidden);
  EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST_F(AutoFooterTest, ScrollingTheWholeFooterIntoViewLoadsOnce) {
  // At 500 the 400 pt high view ends at 900, showing only 20 of the footer's 44 points.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 500}));
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 524}));  // 880 + 44 - 400
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  EXPECT_TRUE(footer->loadingView()->isAnimating());
  EXPECT_EQ(footer->stateLabel()->text(), "Loading more...");
  // Checked on both sides of the 0.5 s delay: 0.4 s is too early, 0.6 s is past it.
  advance(0.4);
  EXPECT_EQ(loads, 0) << "the callback comes 0.5 s after refreshing began";
  advance(0.2);
  EXPECT_EQ(loads, 1);
  // Still moving towards the end and beyond the line, but the state is refreshing, so no second
  // load may start.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 540}));
  advance(1);
  EXPECT_EQ(loads, 1);
  footer->endRefreshing();
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);  // at once

  // Moving back towards the top from beyond the line starts nothing.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 530}));
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 300}));
  advance(1);
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  EXPECT_EQ(loads, 1);
  // Released only now, at 300: letting go beyond 524 would start a load through the end of the
  // pan.
  os::testing::releaseScrollView(table);
}

TEST_F(AutoFooterTest, HalfTheFooterIsEnoughAtPercentHalf) {
  footer->setTriggerAutomaticallyRefreshPercent(0.5);
  // Both names of the percent read the same field.
  EXPECT_EQ(footer->appearencePercentTriggerAutoRefresh(), 0.5);
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 500}));
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 502}));  // 524 - 22
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  os::testing::releaseScrollView(table);
}

TEST_F(AutoFooterTest, OnAShortListLettingGoAtRestLoadsAndPulledDownDoesNot) {
  useShortTable();
  // An offset of −30 is below the resting offset, as when the list is pulled down from the top, so
  // letting go must not load.
  pullAndRelease(table, -30);
  advance(1);
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  EXPECT_EQ(loads, 0);
  // Pulled 20 past rest, the short list meets the condition although it cannot scroll.
  pullAndRelease(table, 20);
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  advance(1);
  EXPECT_EQ(loads, 1);
}

TEST_F(AutoFooterTest, ATapOnTheTitleLoadsOnlyWhenIdle) {
  // On the tall table the footer starts at 880, out of view; with 3 rows it can be tapped at once.
  useShortTable();
  EXPECT_TRUE(os::testing::tap(footer->stateLabel()));
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  advance(1);
  EXPECT_EQ(loads, 1);
  // Nothing has ended the refresh yet, so this tap finds the footer busy and loads stays at 1.
  os::testing::tap(footer->stateLabel());
  advance(1);
  EXPECT_EQ(loads, 1);

  footer->endRefreshingWithNoMoreData();
  EXPECT_EQ(footer->state(), MVRefreshStateNoMoreData);
  EXPECT_EQ(footer->stateLabel()->text(), "Everything is loaded");
  EXPECT_FALSE(footer->loadingView()->isAnimating());
  os::testing::tap(footer->stateLabel());
  // The same pull loads from the idle state; here the no-more-data state must stop it.
  pullAndRelease(table, 20);
  advance(1);
  EXPECT_EQ(footer->state(), MVRefreshStateNoMoreData);
  EXPECT_EQ(loads, 1);
  // Only after this reset does a tap load again, which brings the count to 2.
  footer->resetNoMoreData();
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  os::testing::tap(footer->stateLabel());
  advance(1);
  EXPECT_EQ(loads, 2);
}

TEST_F(AutoFooterTest, HidingWhileLoadingGoesIdleAndGivesBackTheInset) {
  footer->beginRefreshing();
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  // Hiding has to do two things at once: leave the refreshing state and take the 44 out of the
  // inset.
  footer->setHidden(true);
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  EXPECT_EQ(table->contentInset().bottom, 0);
  // A second call with the same value must not subtract the height again, which would leave −44.
  footer->setHidden(true);
  EXPECT_EQ(table->contentInset().bottom, 0);
  // Moved away on purpose, so that the 880 below can only come from setHidden placing the footer
  // again.
  setY(*footer, 0);
  footer->setHidden(false);
  EXPECT_EQ(table->contentInset().bottom, 44);
  EXPECT_EQ(footer->frame().origin.y, 880);
}

TEST_F(AutoFooterTest, RefreshingTitleHiddenLeavesTheLabelEmptyAndCentresTheSpinner) {
  footer->setRefreshingTitleHidden(true);
  footer->beginRefreshing();
  EXPECT_EQ(footer->stateLabel()->text(), "");
  // Lets the pending layout run before the spinner's place is read.
  runUntilIdle();
  // The middle of the 320 × 44 footer.
  EXPECT_EQ(footer->loadingView()->center(), (os::ui::Point{160, 22}));
  // Set while refreshing, the idle title shows up only once the footer is idle again.
  footer->setTitle(std::string("Busy"), MVRefreshStateIdle);
  footer->endRefreshing();
  EXPECT_EQ(footer->stateLabel()->text(), "Busy");
}

TEST_F(AutoFooterTest, AutomaticallyHiddenFollowsMVReloadDataOnly) {
  footer->setAutomaticallyHidden(true);
  sources[0]->count = 0;
  table->reloadData();
  EXPECT_FALSE(footer->isHidden()) << "a plain reload runs no block";
  // This reload does run the block, which hides the footer for a count of 0 and so empties the
  // inset.
  MV_reloadData(*table);
  EXPECT_TRUE(footer->isHidden());
  EXPECT_EQ(table->contentInset().bottom, 0);
  // Rows coming back must show the footer again and return its 44 to the inset.
  sources[0]->count = 4;
  MV_reloadData(*table);
  EXPECT_FALSE(footer->isHidden());
  EXPECT_EQ(table->contentInset().bottom, 44);
  EXPECT_EQ(MV_totalDataCount(*table), 4);

  // A footer taken off the list no longer hides itself or moves the inset.
  auto removed = footer;
  setMV_footer(*table, nullptr);
  EXPECT_EQ(table->contentInset().bottom, 0);
  sources[0]->count = 0;
  MV_reloadData(*table);
  // Were the removed footer still tied to the list, the count of 0 would have hidden it.
  EXPECT_FALSE(removed->isHidden());
  EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST_F(AutoFooterTest, TotalDataCountOfSectionsAndOfAPlainScrollView) {
  // Sections of 3 and 4 rows tell a sum over all sections, 7, from a count of the first or last
  // one alone.
  class TwoSections : public Rows {
   public:
    TwoSections() : Rows(0) {}
    long numberOfSectionsInTableView(os::ui::TableView&) override { return 2; }
    long tableView_numberOfRowsInSection(os::ui::TableView&, long s) override {
      return s == 0 ? 3 : 4;
    }
  };
  auto source = std::make_shared<TwoSections>();
  table->setDataSource(source);
  table->reloadData();
  EXPECT_EQ(MV_totalDataCount(*table), 7);
  // A scroll view that is not a table has no rows to count, so the total is 0.
  auto plain = std::make_shared<os::ui::ScrollView>();
  EXPECT_EQ(MV_totalDataCount(*plain), 0);
  // Puts the fixture's source back before the local one goes out of scope.
  table->setDataSource(sources[0]);
}

}  // namespace
}  // namespace refresh_test
