// The pull-up footers and the animated-image controls.
#include "platform/ui/refresh/MVRefreshBackFooter.h"

#include "os/graphics/Image.h"
#include "platform/ui/refresh/MVRefreshAutoGifFooter.h"
#include "platform/ui/refresh/MVRefreshBackGifFooter.h"
#include "platform/ui/refresh/MVRefreshBackNormalFooter.h"
#include "platform/ui/refresh/MVRefreshGifHeader.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace refresh_test {
namespace {

using os::testing::advance;
using os::testing::runUntilIdle;

// Gives each test a pull-up footer on a table of a chosen length and counts its load callbacks in
// loads.
class BackFooterTest : public RefreshTest {
 protected:
  // Replaces the fixture's table with one of the given row count, then drains the queue so that
  // layout has settled before a test reads any frame.
  void attach(long rows) {
    table->removeFromSuperview();
    table = makeTable(rows);
    window->addSubview(table);
    footer = MVRefreshBackNormalFooter::footerWithRefreshingBlock([this] { ++loads; });
    setMV_footer(*table, footer);
    runUntilIdle();
  }
  std::shared_ptr<MVRefreshBackNormalFooter> footer;
  int loads = 0;
};

TEST_F(BackFooterTest, OnAShortListItRestsAtTheBottomAndAPullLoads) {
  attach(3);  // 132 points of content in a 400-point view
  EXPECT_EQ(footer->frame().origin.y, 400);
  // With no top inset and content shorter than the view, the footer begins to show at offset 0, so
  // the trigger line lies at 44.
  EXPECT_EQ(footer->happenOffsetY(), 0);
  EXPECT_EQ(footer->heightForContentBreakView(), -268);
  // 40 is short of the line at 44, so the state stays idle; the next drag to 50 crosses it.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 40}));
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 50}));
  EXPECT_EQ(footer->state(), MVRefreshStatePulling);
  // Letting go while pulling is what starts the refresh, at the next offset change.
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(1.0 / 60);
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  EXPECT_EQ(table->contentInset().bottom, 44 + 268);  // the footer and the gap
  EXPECT_EQ(table->contentOffset().y, 44);
  // The load callback runs when the fast animation completes, so loads is checked only after this
  // wait.
  advance(0.3);
  EXPECT_EQ(loads, 1);
  footer->endRefreshing();
  // endRefreshing only queues the change, so the state holds until the queue is drained.
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  runUntilIdle();
  EXPECT_EQ(footer->state(), MVRefreshStateIdle);
  EXPECT_EQ(table->contentInset().bottom, 0);
  // The arrow returns in the completion of the slow fade, so the clock has to run past it.
  advance(1);
  EXPECT_FALSE(footer->arrowView()->isHidden());
}

TEST_F(BackFooterTest, OnATallListItComesIntoViewBeyondTheEnd) {
  attach(20);
  // Twenty rows of 44 points make 880, more than the 400-point view, so the footer sits right
  // after the content and shows from 880 - 400 = 480.
  EXPECT_EQ(footer->frame().origin.y, 880);
  EXPECT_EQ(footer->happenOffsetY(), 480);
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 500}));
  // 500 is 20 points past 480, out of a footer height of 44.
  EXPECT_NEAR(footer->pullingPercent(), 20.0 / 44, 1e-9);
  // The trigger line is 480 + 44 = 524, so 530 is enough.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 530}));
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(1.0 / 60);
  EXPECT_EQ(footer->state(), MVRefreshStateRefreshing);
  // Tall content leaves no gap to fill, so the inset grows by the footer's height alone.
  EXPECT_EQ(table->contentInset().bottom, 44);
  advance(1);
  EXPECT_EQ(loads, 1);

  // No more data one step later; a reset in the same step comes first.
  footer->endRefreshingWithNoMoreData();
  footer->resetNoMoreData();
  runUntilIdle();
  EXPECT_EQ(footer->state(), MVRefreshStateNoMoreData);
  EXPECT_EQ(table->contentInset().bottom, 0);
  EXPECT_TRUE(footer->arrowView()->isHidden());
  EXPECT_EQ(footer->stateLabel()->text(), "Everything is loaded");
  // 560 is well past the line at 524, but with no more data a pull updates only the percentage, so
  // loads stays at 1.
  pullAndRelease(table, 560);
  advance(1);
  EXPECT_EQ(footer->state(), MVRefreshStateNoMoreData);
  EXPECT_EQ(loads, 1);
}

TEST_F(BackFooterTest, GifControlsTimeTheirImagesAndGrowToThem) {
  auto image = [](double h) {
    return os::graphics::Image::imageWithColor(os::graphics::Color::blackColor(), {20, h}, 1);
  };
  // All twelve entries share one image; only their number and height matter here.
  std::vector<os::graphics::ImagePtr> twelve(12, image(30));
  auto header = MVRefreshGifHeader::headerWithRefreshingBlock(nullptr);
  header->setImages(twelve, MVRefreshStateRefreshing);
  // Twelve images at 0.1 s each. Their 30 points fit within the header's 54, so its height stays;
  // the 60-point image below makes it grow.
  EXPECT_NEAR(header->stateDurations()[MVRefreshStateRefreshing], 1.2, 1e-9);
  EXPECT_EQ(header->frame().size.height, 54);
  header->setImages({image(60)}, MVRefreshStatePulling);
  EXPECT_EQ(header->frame().size.height, 60);
  header->setImages({}, MVRefreshStateIdle);  // ignored
  EXPECT_EQ(header->stateImages().count(MVRefreshStateIdle), 0u);
  EXPECT_EQ(header->labelLeftInset(), 20);

  auto autoFooter = MVRefreshAutoGifFooter::footerWithRefreshingBlock(nullptr);
  autoFooter->setImages({image(60), image(60)}, MVRefreshStateRefreshing);
  EXPECT_EQ(autoFooter->frame().size.height, 60);
  autoFooter->setState(MVRefreshStateRefreshing);
  EXPECT_FALSE(autoFooter->gifView()->isHidden());
  EXPECT_TRUE(autoFooter->gifView()->isAnimating());
  // Checked without draining the queue: this footer is expected to end at once, unlike the pull-up
  // one.
  autoFooter->endRefreshing();
  EXPECT_TRUE(autoFooter->gifView()->isHidden());
  EXPECT_FALSE(autoFooter->gifView()->isAnimating());

  // The idle frame follows the pull: 10 images, 0.35 shows index 3.
  auto back = MVRefreshBackGifFooter::footerWithRefreshingBlock(nullptr);
  std::vector<os::graphics::ImagePtr> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(image(10 + i));
  back->setImages(ten, MVRefreshStateIdle);
  back->setPullingPercent(0.35);
  EXPECT_EQ(back->gifView()->image(), ten[3]);
  // 1.0 times 10 images would be index 10, so the last valid index, 9, is expected. Pulls above 1
  // or below 0 stop at the ends in the same way.
  back->setPullingPercent(1.0);
  EXPECT_EQ(back->gifView()->image(), ten[9]);
  back->setPullingPercent(3);
  EXPECT_EQ(back->gifView()->image(), ten[9]);
  back->setPullingPercent(-1);
  EXPECT_EQ(back->gifView()->image(), ten[0]);
  // One image shows still; no pulling images leave the view as it was.
  back->setImages({image(5)}, MVRefreshStateRefreshing);
  // Without pulling images setState leaves the view alone, so the first idle image from the -1
  // pull is still showing.
  back->setState(MVRefreshStatePulling);
  EXPECT_EQ(back->gifView()->image(), ten[0]);
  back->setState(MVRefreshStateRefreshing);
  EXPECT_FALSE(back->gifView()->isAnimating());
  EXPECT_EQ(back->gifView()->image(), back->stateImages()[MVRefreshStateRefreshing][0]);
}

}  // namespace
}  // namespace refresh_test
