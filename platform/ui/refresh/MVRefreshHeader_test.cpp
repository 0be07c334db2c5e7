// The pull-down headers on a table in a shown window, driven by real drags
// on the manual clock.
#include "platform/ui/refresh/MVRefreshHeader.h"

#include "os/foundation/UserDefaults.h"
#include "os/runtime/KeyValueObserving.h"
#include "platform/ui/refresh/MVRefreshNormalHeader.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace refresh_test {
namespace {

using os::testing::advance;
using os::testing::runUntilIdle;

// Each test gets its own table in a shown window with one 54 pt header on it. The header's block
// does nothing but count, so refreshes tells how often the owner was called.
class HeaderTest : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    header = MVRefreshNormalHeader::headerWithRefreshingBlock([this] { ++refreshes; });
    setMV_header(*table, header);
    // Drains the main queue, so that a test starts from a settled table and not in the middle of
    // the attaching.
    runUntilIdle();
  }
  std::shared_ptr<MVRefreshNormalHeader> header;
  int refreshes = 0;
};

TEST_F(HeaderTest, AttachesAboveTheContentAndObservesItsTable) {
  EXPECT_EQ(MV_header(*table), header);
  EXPECT_EQ(table->subviews().front(), header);  // behind the content
  EXPECT_EQ(header->scrollView(), table);
  // The header lies at y = -54 with a height of 54, so its lower edge meets the top of the content
  // at 0 and it shows only while the table is pulled down.
  EXPECT_EQ(header->frame(), os::ui::Rect(0, -54, 320, 54));
  EXPECT_TRUE(table->alwaysBounceVertical());
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  EXPECT_EQ(header->pan(), table->panGestureRecognizer());
  EXPECT_EQ(header->stateLabel()->text(), "Pull down to refresh");
}

TEST_F(HeaderTest, ADragShortOfTheLineReleasedStaysIdle) {
  // 40 pt is short of the 54 pt trigger line, so the pull counts as 40 / 54, about 0.74, and
  // letting go has nothing to start.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, -40}));
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  EXPECT_NEAR(header->pullingPercent(), 40.0 / 54, 1e-9);
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(2);
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  EXPECT_EQ(refreshes, 0);
  EXPECT_LT(header->pullingPercent(), 1.0);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(HeaderTest, ADragPastTheLineStartsOneRefreshAndEndRefreshingRestoresTheInset) {
  // 70 pt is past the 54 pt line. While the finger is down this only arms the header (pulling);
  // the refresh starts once the table is let go.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, -70}));
  EXPECT_EQ(header->state(), MVRefreshStatePulling);
  EXPECT_EQ(header->stateLabel()->text(), "Release to refresh");
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(1.0 / 60);  // the first step of the bounce back: let go beyond the line
  EXPECT_EQ(header->state(), MVRefreshStateRefreshing);
  EXPECT_EQ(header->stateLabel()->text(), "Refreshing...");
  EXPECT_TRUE(header->loadingView()->isAnimating());
  EXPECT_TRUE(header->arrowView()->isHidden());
  EXPECT_EQ(table->contentInset().top, 54);
  EXPECT_EQ(table->contentOffset().y, -54);  // the whole header in view
  EXPECT_EQ(refreshes, 0);
  // With the 1/60 s step above, about 0.217 s have passed, still inside the 0.25 s animation. The
  // next 0.1 s brings it to about 0.317 s, and the block runs.
  advance(0.2);
  EXPECT_EQ(refreshes, 0) << "the callback waits for the 0.25 s inset animation";
  advance(0.1);
  EXPECT_EQ(refreshes, 1);
  advance(2);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(header->state(), MVRefreshStateRefreshing);

  // A drag while refreshing only clamps the inset.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, -120}));
  // Although the table is pulled 120 pt, the inset stops at the header's height of 54, and the
  // state does not fall back to pulling, so no second refresh can start.
  EXPECT_EQ(table->contentInset().top, 54);
  EXPECT_EQ(header->state(), MVRefreshStateRefreshing);
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(1);

  // Taken just before the end, so that the stored time can be compared with it to a millisecond.
  const double ended = os::Date::now().timeIntervalSince1970;
  header->endRefreshing();
  EXPECT_EQ(header->state(), MVRefreshStateRefreshing) << "one main-queue step later";
  runUntilIdle();
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  EXPECT_EQ(table->contentInset().top, 0);
  // Stored, synchronised, in the defaults file of the container.
  os::foundation::UserDefaults::resetStandardUserDefaults();
  // With the shared defaults object reset, this read has to come from the saved file and not from
  // values still held in memory.
  ASSERT_TRUE(header->lastUpdatedTime());
  EXPECT_NEAR(header->lastUpdatedTime()->timeIntervalSince1970, ended, 1e-3);
  // Half a second outlasts the closing animations. The arrow and spinner change over only in the
  // completion of the spinner's fade, so checking earlier would still find the spinner running.
  advance(0.5);
  EXPECT_EQ(header->pullingPercent(), 0.0);
  EXPECT_FALSE(header->loadingView()->isAnimating());
  EXPECT_FALSE(header->arrowView()->isHidden());
  EXPECT_EQ(refreshes, 1);
}

// Pins the order of the three callbacks: the refreshing block, then the begin completion, then the
// end completion once the refresh is over.
TEST_F(HeaderTest, CompletionBlocksRunAtEveryRefresh) {
  std::vector<std::string> log;
  header->setRefreshingBlock([&] { log.push_back("block"); });
  header->setEndRefreshingCompletionBlock([&] { log.push_back("ended"); });
  for (int i = 0; i < 2; ++i) {
    header->beginRefreshingWithCompletionBlock([&] { log.push_back("began"); });
    // Longer than the 0.25 s inset animation, so the block and the begin completion have both run
    // before the refresh is ended.
    advance(0.5);
    header->endRefreshing();
    advance(0.5);
  }
  header->beginRefreshing();  // the begin-completion block stays set
  advance(0.5);
  // Two full rounds give three entries each. The third refresh is never ended, so it adds only
  // "block" and "began", the latter from the completion set in the loop.
  EXPECT_EQ(log, (std::vector<std::string>{"block", "began", "ended", "block", "began", "ended",
                                           "block", "began"}));
}

TEST_F(HeaderTest, APendingRefreshBecomesRefreshingAtTheFirstDrawInAShownWindow) {
  // This table is not yet in the window, so its header cannot be drawn and the refresh has to
  // wait.
  auto other = makeTable(5);
  int calls = 0;
  auto pending = MVRefreshNormalHeader::headerWithRefreshingBlock([&] { ++calls; });
  setMV_header(*other, pending);
  pending->beginRefreshing();
  EXPECT_EQ(pending->state(), MVRefreshStatePending);
  // Pending already counts as refreshing to callers, although the owner's block has not run. A
  // second begin leaves it pending.
  EXPECT_TRUE(pending->isRefreshing());
  pending->beginRefreshing();
  EXPECT_EQ(pending->state(), MVRefreshStatePending);
  advance(1);
  EXPECT_EQ(pending->state(), MVRefreshStatePending) << "no window, no drawing";
  EXPECT_EQ(calls, 0);

  window->addSubview(other);
  runUntilIdle();
  EXPECT_EQ(pending->state(), MVRefreshStateRefreshing);
  // Entering the refreshing state does not call the owner at once; the inset animation has to
  // finish first.
  advance(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(other->contentInset().top, 54);

  // Already refreshing out of a window stays refreshing.
  other->removeFromSuperview();
  // Being out of a window makes a refresh pending only when it has not started; one under way is
  // not set back.
  pending->beginRefreshing();
  EXPECT_EQ(pending->state(), MVRefreshStateRefreshing);
}

TEST_F(HeaderTest, NoUserInteractionIgnoresEveryChangeAndHiddenIgnoresTheDrag) {
  header->setUserInteractionEnabled(false);
  // 80 pt would be well past the 54 pt line, so only the disabled interaction can keep the header
  // idle.
  pullAndRelease(table, -80);
  advance(1);
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  // With interaction disabled even the pulling percentage stays at 0: the offset change is dropped
  // before anything is worked out from it.
  EXPECT_EQ(header->pullingPercent(), 0.0);

  header->setUserInteractionEnabled(true);
  header->setHidden(true);
  pullAndRelease(table, -80);
  advance(1);
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(HeaderTest, TheSlotKeepsItsControlAndAnnouncesChanges) {
  std::vector<std::string> heard;
  // Only the address of this variable matters: it identifies the observer when it is added and
  // when it is removed.
  int observer = 0;
  os::runtime::addObserver(
      *table, &observer, "MV_header",
      [&](os::Object&, const os::runtime::KeyValueChange& c) { heard.push_back(c.key); });
  const auto subviews = table->subviews().size();
  setMV_header(*table, header);  // the same control: nothing
  EXPECT_EQ(table->subviews().size(), subviews);
  EXPECT_TRUE(heard.empty());

  auto replacement = MVRefreshNormalHeader::headerWithRefreshingBlock(nullptr);
  // setHeader fills the same slot as setMV_header, so observers hear it under the key "MV_header"
  // too.
  setHeader(*table, replacement);
  EXPECT_EQ(header->superview(), nullptr);
  EXPECT_EQ(header->pan(), nullptr) << "observations end with the move";
  EXPECT_EQ(MV_header(*table), replacement);
  setMV_header(*table, nullptr);
  EXPECT_EQ(replacement->superview(), nullptr);
  EXPECT_EQ(MV_header(*table), nullptr);
  // One entry for the replacement and one for clearing the slot; setting the same control again
  // added none.
  EXPECT_EQ(heard, (std::vector<std::string>{"MV_header", "MV_header"}));

  // The slot does not own its control.
  setMV_header(*table, replacement);
  replacement->removeFromSuperview();
  // Out of its superview and with this last reference gone, the control is destroyed, and the slot
  // reads as null instead of keeping it alive.
  replacement.reset();
  EXPECT_EQ(MV_header(*table), nullptr);
  // The callback refers to the local list heard, so it must be gone before the test returns; a
  // later change of the slot would write to a dead object.
  os::runtime::removeObserver(*table, &observer);
}

TEST_F(HeaderTest, AMoveToAnotherScrollViewStopsObservingTheFirst) {
  auto other = makeTable(20);
  window->addSubview(other);
  runUntilIdle();
  // Added directly and not through the slot: the change of superview alone moves the observation
  // to the other table.
  other->addSubview(header);
  EXPECT_EQ(header->scrollView(), other);
  table->setContentOffset({0, -30});  // the first table no longer reaches the header
  EXPECT_EQ(header->pullingPercent(), 0.0);
  EXPECT_EQ(header->state(), MVRefreshStateIdle);
  pullAndRelease(other, -80);
  advance(1);
  EXPECT_EQ(header->state(), MVRefreshStateRefreshing);

  // Added to a plain view: nothing is observed.
  auto plain = MVRefreshHeader::headerWithRefreshingBlock(nullptr);
  auto box = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 100, 100));
  box->addSubview(plain);
  EXPECT_EQ(plain->scrollView(), nullptr);
  EXPECT_EQ(plain->pan(), nullptr);
}

// Both headers keep the default key, so they read one stored date, but each rewrites its line only
// when its own state or key changes.
TEST_F(HeaderTest, HeadersSharingTheKeyShareTheLastUpdatedLine) {
  auto second = makeTable(20);
  auto other = MVRefreshNormalHeader::headerWithRefreshingBlock(nullptr);
  setMV_header(*second, other);
  EXPECT_EQ(other->lastUpdatedTimeLabel()->text(), "Last updated: Never");
  header->beginRefreshing();
  advance(1);
  header->endRefreshing();
  advance(1);
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "Last updated: Today 00:00");
  // The date is already stored by now, yet this header has not changed state since, so its label
  // still shows the old text.
  EXPECT_EQ(other->lastUpdatedTimeLabel()->text(), "Last updated: Never");
  other->setState(MVRefreshStatePulling);  // its next state change
  EXPECT_EQ(other->lastUpdatedTimeLabel()->text(), "Last updated: Today 00:00");
}

TEST_F(HeaderTest, AHiddenStateLabelCentresTheArrow) {
  header->stateLabel()->setHidden(true);
  header->layoutIfNeeded();
  // Forces another layout pass, so that the positions checked below are worked out with the label
  // hidden.
  header->setNeedsLayout();
  header->layoutIfNeeded();
  // Without a visible text the arrow is not shifted to the left: the centre is 320 / 2 = 160
  // across and 54 / 2 = 27 down.
  EXPECT_EQ(header->arrowView()->center(), (os::ui::Point{160, 27}));
  EXPECT_EQ(header->arrowView()->frame().size, (os::ui::Size{15, 40}));
  EXPECT_EQ(header->loadingView()->center(), (os::ui::Point{160, 27}));
}

}  // namespace
}  // namespace refresh_test
