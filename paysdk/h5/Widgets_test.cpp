// The H5 cashier's widgets: the progress bar, the toolbar, the self-rotating
// views, the window lookups and the bundle image helper.
#include <numbers>

#include "os/device/DeviceProfile.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBarController.h"
#include "paysdk/h5/APayAutoRotateImageView.h"
#include "paysdk/h5/APayAutoRotateView.h"
#include "paysdk/h5/APayH5WapViewToolbar.h"
#include "paysdk/h5/H5TestSupport_test.h"
#include "paysdk/h5/UIImage+APEX.h"
#include "paysdk/h5/UIViewController+APEX.h"
#include "paysdk/h5/VZPWebProgress.h"

namespace h5_test {
namespace {

using WidgetsTest = H5Test;

// Follows one load from start through an early stop to the end of the fade. Time moves only
// through advance(), so each width is read at a chosen instant.
TEST_F(WidgetsTest, AFastLoadGrowsTheBarThenFadesItAndEmptiesIt) {
  auto progress = VZPWebProgress::make({0, 0, 300, 2});
  window->addSubview(progress);
  auto bar = progress->progressBarView();
  EXPECT_FALSE(progress->isUserInteractionEnabled());
  EXPECT_EQ(bar->backgroundColor(), os::graphics::Color::colorWithRed(0, 2.0 / 3, 1, 1));
  progress->startProgress();
  // The bar opens at a sliver rather than at zero: 0.3 of 300 points is a progress of 0.001.
  EXPECT_NEAR(bar->frame().size.width, 0.3, 1e-6);
  os::testing::advance(0.5);
  const double grown = bar->frame().size.width;
  EXPECT_GT(grown, 0.3);
  // Half a second in, the bar must have moved but still be short of 210 points, the 0.7 mark that
  // the next test reaches after 2.3 s.
  EXPECT_LT(grown, 300 * 0.7);
  progress->stopProgress();
  EXPECT_EQ(progress->timer(), nullptr);
  // Stopping sets the full width at once, however far the bar had crept; the fade comes after.
  EXPECT_DOUBLE_EQ(bar->frame().size.width, 300);
  os::testing::advance(0.3);
  EXPECT_DOUBLE_EQ(bar->frame().size.width, 300);  // fading, 0.1 s delay + 0.27 s
  // The two advances add up to 0.4 s, just past the 0.37 s that delay and fade take together, so
  // alpha and width have both been reset by now.
  os::testing::advance(0.1);
  EXPECT_DOUBLE_EQ(bar->alpha(), 0);
  EXPECT_DOUBLE_EQ(bar->frame().size.width, 0);
  // Nothing creeps after the stop.
  os::testing::advance(1);
  EXPECT_DOUBLE_EQ(bar->frame().size.width, 0);
}

// Checks the creeping curve at 2.3 s, 5.5 s and 35.5 s after the start, with no stop in between,
// then the release of a bar that is still running.
TEST_F(WidgetsTest, ALoadThatNeverEndsCreepsTo07In23SecondsAndWaitsNear09) {
  auto progress = VZPWebProgress::make({0, 0, 300, 2});
  window->addSubview(progress);
  progress->startProgress();
  os::testing::advance(2.3);
  EXPECT_NEAR(progress->progress(), 0.7, 0.02);
  os::testing::advance(3.2);
  EXPECT_NEAR(progress->progress(), 0.9, 0.005);
  os::testing::advance(30);
  EXPECT_NEAR(progress->progress(), 0.9, 0.005);
  // The last step may carry the value slightly past 0.9, so the ceiling is 0.902 rather than 0.9.
  EXPECT_LE(progress->progress(), 0.902f);
  // 0.9 of 300 points is 270, and the 1.5 points allowed are the same 0.005 tolerance scaled by
  // the width.
  EXPECT_NEAR(progress->progressBarView()->frame().size.width, 270, 1.5);
  // The timer holds the bar weakly: dropping the view stops the ticks.
  std::weak_ptr<VZPWebProgress> weak = progress;
  // The timer is fetched first because it can't be asked for once the view is gone. Both the
  // window's reference and the local one must go before the weak pointer can expire.
  auto timer = progress->timer();
  progress->removeFromSuperview();
  progress.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(timer->isValid());
}

// Covers the toolbar's layout at two widths, its pictures, its tap blocks and a bundle that
// doesn't exist.
TEST_F(WidgetsTest, TheToolbarKeepsItsButtonsInPlaceAndRunsItsBlocks) {
  auto toolbar = APayH5WapViewToolbar::make({0, 0, 320, 44}, "VedizeSDK.bundle");
  window->addSubview(toolbar);
  // A 22-point button in a 44-point bar sits at y = (44 - 22) / 2 = 11. The right one keeps the
  // same 20-point margin as the left: 320 - 20 - 22 = 278.
  EXPECT_EQ(toolbar->shutDownButton()->frame(), os::ui::Rect(20, 11, 22, 22));
  EXPECT_EQ(toolbar->refreshButton()->frame(), os::ui::Rect(278, 11, 22, 22));
  EXPECT_NE(toolbar->bgImageView()->image(), nullptr);
  EXPECT_NE(toolbar->shutDownButton()->backgroundImageForState(os::ui::kControlStateNormal),
            nullptr);
  EXPECT_NE(toolbar->refreshButton()->backgroundImageForState(os::ui::kControlStateHighlighted),
            nullptr);
  std::vector<std::string> taps;
  // The first block belongs to the shutdown button and the second to refresh; the order of the
  // recorded taps would expose a swap.
  toolbar->setShutDown([&] { taps.push_back("shutdown"); }, [&] { taps.push_back("refresh"); });
  EXPECT_TRUE(os::testing::tap(toolbar->shutDownButton()));
  EXPECT_TRUE(os::testing::tap(toolbar->refreshButton()));
  EXPECT_EQ(taps, (std::vector<std::string>{"shutdown", "refresh"}));

  // The layout pass is forced so the new frames can be read at once. Only the right button moves,
  // to 568 - 20 - 22 = 526, while the background stretches to the full width.
  toolbar->setFrame({0, 0, 568, 44});
  toolbar->layoutIfNeeded();
  EXPECT_EQ(toolbar->refreshButton()->frame(), os::ui::Rect(526, 11, 22, 22));
  EXPECT_EQ(toolbar->shutDownButton()->frame(), os::ui::Rect(20, 11, 22, 22));
  EXPECT_EQ(toolbar->bgImageView()->frame(), os::ui::Rect(0, 0, 568, 44));

  // A missing bundle leaves the places empty.
  auto bare = APayH5WapViewToolbar::make({0, 0, 320, 44}, "Missing.bundle");
  EXPECT_EQ(bare->bgImageView()->image(), nullptr);
  EXPECT_EQ(bare->shutDownButton()->backgroundImageForState(os::ui::kControlStateNormal), nullptr);
}

// Runs the same view under two system versions, since the version decides whether an orientation
// change moves the centre or sets a rotation.
TEST_F(WidgetsTest, RotatingViewsRecentreFromVersion8AndTurnBelow) {
  auto view = std::make_shared<APayAutoRotateView>(os::ui::Rect(0, 0, 90, 34));
  window->addSubview(view);
  // No method of the view is called here: the status bar change alone must bring it to the
  // window's centre, with its transform left at identity.
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationLandscapeRight);
  const os::ui::Point centre{os::graphics::midX(window->bounds()),
                             os::graphics::midY(window->bounds())};
  EXPECT_EQ(view->center(), centre);
  EXPECT_EQ(view->transform(), os::graphics::identity());

  os::device::DeviceProfile profile = os::device::DeviceProfile::current();
  profile.systemVersion = "7.1";
  os::device::DeviceProfile::setCurrent(profile);
  // A centre far from the window's makes any recentring visible. Below version 8 it must stay at
  // (1, 1), and only the transform changes, to a quarter turn for landscape right.
  view->setCenter({1, 1});
  view->doOrientationChanged({});
  EXPECT_EQ(view->center(), (os::ui::Point{1, 1}));
  EXPECT_EQ(view->transform(), os::graphics::makeRotation(std::numbers::pi / 2));
  // With auto-rotation off, the upside-down change must not reach the view: it keeps pi / 2
  // instead of going to pi.
  view->enableAutoRotate(false);
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationPortraitUpsideDown);
  EXPECT_EQ(view->transform(), os::graphics::makeRotation(std::numbers::pi / 2));

  // This view is in no window and was made after the orientation changed, so the direct call has
  // to read the current status bar orientation, which gives pi.
  auto image = std::make_shared<APayAutoRotateImageView>(os::ui::Rect(0, 0, 10, 10));
  image->doOrientationChanged({});
  EXPECT_EQ(image->transform(), os::graphics::makeRotation(std::numbers::pi));
  EXPECT_DOUBLE_EQ(APayRotationAngle(os::ui::kInterfaceOrientationLandscapeLeft),
                   3 * std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(APayRotationAngle(os::ui::kInterfaceOrientationPortrait), 0);
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationPortrait);
}

// The result is built from the superview's frame, not from the view's own 10 by 10. The origin (5,
// 6) stays, and in landscape 320 by 568 becomes 568 by 320.
TEST_F(WidgetsTest, TheMainViewRectTakesTheLongerSideAsWidthInLandscape) {
  auto parent = std::make_shared<os::ui::View>(os::ui::Rect(5, 6, 320, 568));
  auto view = std::make_shared<APayAutoRotateView>(os::ui::Rect(0, 0, 10, 10));
  parent->addSubview(view);
  EXPECT_EQ(view->getMainViewRect(os::ui::kInterfaceOrientationLandscapeLeft),
            os::ui::Rect(5, 6, 568, 320));
  EXPECT_EQ(view->getMainViewRect(os::ui::kInterfaceOrientationPortrait),
            os::ui::Rect(5, 6, 320, 568));
}

// Looks up the window and the top controller first with no target window set, then with one, then
// after that one is released.
TEST_F(WidgetsTest, TheCurrentWindowAndTheTopController) {
  EXPECT_EQ(UIViewControllerAPEX::apCurrentWindow(), window);
  auto tabs = std::make_shared<os::ui::TabBarController>();
  auto first = std::make_shared<os::ui::ViewController>();
  auto second = std::make_shared<os::ui::ViewController>();
  tabs->setViewControllers({first, second});
  tabs->setSelectedIndex(1);
  window->setRootViewController(tabs);
  os::testing::runUntilIdle();
  auto presented = std::make_shared<os::ui::ViewController>();
  auto last = std::make_shared<os::ui::ViewController>();
  // Builds a chain of two presentations on top of the tabs. The lookup must follow it to its end
  // and return neither the selected tab nor the first presented controller.
  os::ui::presentViewController(*tabs, presented, false);
  os::testing::runUntilIdle();
  os::ui::presentViewController(*presented, last, false);
  os::testing::runUntilIdle();
  EXPECT_EQ(UIViewControllerAPEX::apCurrentTopViewController(), last);

  auto target = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 100, 100));
  VedizeSDK::defaultService()->setTargetWindow(target);
  EXPECT_EQ(UIViewControllerAPEX::apCurrentWindow(), target);
  // The target window has no root controller, so the answer is null even though the other window
  // still shows a whole chain.
  EXPECT_EQ(UIViewControllerAPEX::apCurrentTopViewController(), nullptr);
  target.reset();  // held weakly
  EXPECT_EQ(UIViewControllerAPEX::apCurrentWindow(), window);
}

// The name works with or without ".png", and the "@2x" file is found without the suffix being
// given, hence the scale of 2. An unknown name gives null.
TEST_F(WidgetsTest, BundleImagesByName) {
  auto back = UIImageAPEX::apex_imageFromBundleWithName("vedize_vzp_back.png");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->scale(), 2);
  EXPECT_NE(UIImageAPEX::apex_imageFromBundleWithName("refresh"), nullptr);
  EXPECT_EQ(UIImageAPEX::apex_imageFromBundleWithName("nothing"), nullptr);
}

}  // namespace
}  // namespace h5_test
