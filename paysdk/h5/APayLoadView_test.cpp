/*
 * Checks the badge's look and text, its process-wide show and dismiss, and the separate overlay
 * that UIViewAPEX puts on a chosen window. Showing and dismissing are queued, so each step is
 * followed by a drain of the main queue before the views are read. The fixture's destructor clears
 * what the tests leave behind in process-wide state.
 */
#include "paysdk/h5/APayLoadView.h"

#include "os/testing/UI.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/h5/H5TestSupport_test.h"
#include "paysdk/h5/UIView+APEX.h"

namespace h5_test {
namespace {

class APayLoadViewTest : public H5Test {
 protected:
  ~APayLoadViewTest() override {
    // The dismissal is only queued, so the drain after it is what empties the slots; otherwise a
    // badge could carry over into the next test.
    APayLoadView::dismissLoading();
    os::testing::runUntilIdle();
    APayLoadViewInterface::setShared(nullptr);
  }
};

TEST_F(APayLoadViewTest, TheBadgeGeometryAndItsTextByArea) {
  struct Case {
    const char* area;
    const char* text;
  };
  for (const Case& c : {Case{"hk", "loading"}, Case{"", "加载中"}}) {
    // Stored before the badge is made, because the text is read once, at the first layout.
    defaults()->setObject(os::Value(c.area), "zid_paymenttype");
    auto badge = APayLoadView::make();
    window->addSubview(badge);
    // The spinner and the label do not exist until this layout has run.
    badge->layoutIfNeeded();
    EXPECT_EQ(badge->bounds().size, (os::ui::Size{90, 34}));
    EXPECT_EQ(badge->backgroundColor(), os::graphics::Color::blackColor());
    EXPECT_DOUBLE_EQ(badge->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(badge->layer()->cornerRadius(), 4);
    EXPECT_TRUE(badge->clipsToBounds());
    ASSERT_NE(badge->label(), nullptr);
    EXPECT_EQ(badge->label()->text(), c.text) << c.area;
    EXPECT_EQ(badge->label()->frame(), os::ui::Rect(35, 5, 55, 25));
    EXPECT_EQ(badge->indicator()->center(), (os::ui::Point{20, 17}));
    EXPECT_TRUE(badge->indicator()->isAnimating());
    // Later layouts keep one spinner and one label.
    badge->setNeedsLayout();
    badge->layoutIfNeeded();
    // Without the check in layoutSubviews the second layout would add another pair and make four.
    EXPECT_EQ(badge->subviews().size(), 2u);
    // It keeps itself centred in the key window.
    EXPECT_EQ(badge->center(), (os::ui::Point{os::graphics::midX(window->bounds()),
                                              os::graphics::midY(window->bounds())}));
    badge->removeFromSuperview();
  }
}

TEST_F(APayLoadViewTest, TwoShowsGiveOneBadgeAndOneDismissTakesItAndTheMaskAway) {
  APayLoadView::install();
  APayLoadViewInterface::showLoadingOnShared();
  EXPECT_EQ(APayLoadView::currentLoadingView(), nullptr);  // queued
  os::testing::runUntilIdle();
  // By now the first badge is on screen, so this show has to find it and leave it alone.
  APayLoadViewInterface::showLoadingOnShared();
  os::testing::runUntilIdle();
  EXPECT_EQ(os::testing::findViewsByClassName(window, "APayLoadView").size(), 1u);
  // Held here so that the superviews can still be checked after the dismissal has emptied the
  // slots.
  auto badge = APayLoadView::currentLoadingView();
  auto mask = APayLoadView::currentMaskView();
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->frame(), window->bounds());
  EXPECT_EQ(mask->backgroundColor(), os::graphics::Color::clearColor());
  // The mask takes the touches meant for the window's content.
  EXPECT_EQ(window->hitTest({10, 10}, nullptr), mask);

  APayLoadViewInterface::dismissLoadingOnShared();
  os::testing::runUntilIdle();
  EXPECT_EQ(badge->superview(), nullptr);
  EXPECT_EQ(mask->superview(), nullptr);
  EXPECT_EQ(APayLoadView::currentLoadingView(), nullptr);
  EXPECT_EQ(APayLoadView::currentMaskView(), nullptr);
}

TEST_F(APayLoadViewTest, ShowingFromAWorkerQueueRunsOnTheMainQueue) {
  std::thread worker([] { APayLoadView::showLoading(); });
  // After the join the call has returned, but its work still waits on the main queue until the
  // drain.
  worker.join();
  os::testing::runUntilIdle();
  ASSERT_NE(APayLoadView::currentLoadingView(), nullptr);
  EXPECT_EQ(APayLoadView::currentLoadingView()->superview(), window);
}

TEST_F(APayLoadViewTest, TheViewOverlayGoesOnTheTargetWindowAndStaysAssociated) {
  // A second window beside the fixture's, so an overlay that landed in the wrong one would be
  // noticed.
  auto target = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 200, 300));
  target->setHidden(false);
  VedizeSDK::defaultService()->setTargetWindow(target);
  UIViewAPEX::showLoading();
  // Called again before the queue has run, so both shows are pending together and must still give
  // one badge.
  UIViewAPEX::showLoading();
  os::testing::runUntilIdle();
  auto loading = UIViewAPEX::loadingViewOfWindow(target);
  auto cover = UIViewAPEX::coverViewOfWindow(target);
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->superview(), target);
  EXPECT_EQ(cover->superview(), target);
  EXPECT_EQ(cover->frame(), target->bounds());
  EXPECT_EQ(os::testing::findViewsByClassName(target, "APayLoadView").size(), 1u);
  // The views are looked up by window, and the fixture's window has none.
  EXPECT_EQ(UIViewAPEX::loadingViewOfWindow(window), nullptr);
  EXPECT_EQ(os::testing::findViewsByClassName(window, "APayLoadView").size(), 0u);

  UIViewAPEX::dismissLoading();
  os::testing::runUntilIdle();
  EXPECT_EQ(loading->superview(), nullptr);
  EXPECT_EQ(cover->superview(), nullptr);
  // The next show there reuses the same views.
  UIViewAPEX::showLoading();
  os::testing::runUntilIdle();
  // The same object comes back, unlike the badge of APayLoadView::showLoading, whose slots are
  // emptied by a dismissal.
  EXPECT_EQ(UIViewAPEX::loadingViewOfWindow(target), loading);
  EXPECT_EQ(loading->superview(), target);
  target->setHidden(true);
}

}  // namespace
}  // namespace h5_test
