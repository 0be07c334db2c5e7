/*
 * Drives a TabBarController inside a real window and checks what its tab bar, delegate and child
 * controllers see. The fixture sets up two tabs, a plain page and a navigation controller around a
 * second page. The pages write their lifecycle calls to one shared log, while the Recorder
 * delegate keeps its own list, so each test can compare both exact order and count. The last test
 * also reads pixels from a screen snapshot, to check what is drawn and not just what is stored.
 */
#include "os/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ControllerTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ScreenSnapshot.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

using testsupport::RecordingController;

// Writes each question and notice down by controller title, in order of arrival. The allow flag is
// the answer to the next question, so a test can refuse a tap without another delegate class.
class Recorder : public TabBarControllerDelegate {
 public:
  std::vector<std::string> calls;
  bool allow = true;
  bool tabBarController_shouldSelectViewController(TabBarController&, ViewController& c) override {
    calls.push_back("should " + c.title());
    return allow;
  }
  void tabBarController_didSelectViewController(TabBarController&, ViewController& c) override {
    calls.push_back("did " + c.title());
  }
};

class TabBarControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = testsupport::makeLog();
    a = std::make_shared<RecordingController>("a", log);
    b = std::make_shared<RecordingController>("b", log);
    navB = std::make_shared<NavigationController>(b);
    // The Recorder logs titles, so the navigation controller needs its own for the expected
    // "should navB".
    navB->setTitle("navB");
    tabBarItem(*a)->setTitle("First");
    tabBarItem(*navB)->setTitle("Second");
    tab = std::make_shared<TabBarController>();
    tab->setViewControllers({a, navB});
    // The tab bar controller holds its delegate weakly, so the fixture must own the Recorder or it
    // would be gone before the first tap.
    delegate = std::make_shared<Recorder>();
    tab->setDelegate(delegate);
    window = std::make_shared<Window>();
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    // Showing the window has already made the first page appear; clearing here lets tests compare
    // the log against their own steps alone.
    log->clear();
  }
  void TearDown() override { os::testing::resetUI(); }

  testsupport::Log log;
  std::shared_ptr<RecordingController> a, b;
  std::shared_ptr<NavigationController> navB;
  std::shared_ptr<TabBarController> tab;
  std::shared_ptr<Recorder> delegate;
  std::shared_ptr<Window> window;
};

TEST_F(TabBarControllerTest, FirstTabIsShownAndTappingATabSelectsIt) {
  EXPECT_EQ(tab->selectedIndex(), 0u);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(tab->tabBar()->items().size(), 2u);
  EXPECT_EQ(tab->tabBar()->selectedItem(), tabBarItem(*a));
  // The page sits inside navB and is no direct child of the tab bar controller, so the lookup has
  // to climb more than one parent.
  EXPECT_EQ(tabBarController(*b), tab);

  auto second = tab->tabBar()->buttonForItem(tabBarItem(*navB).get());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(os::testing::tap(second));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should navB", "did navB"}));
  EXPECT_EQ(tab->selectedViewController(), navB);
  // The old page finishes disappearing before the new one loads. The viewDidLoad entry also proves
  // that a tab's view is not loaded until it is first selected.
  EXPECT_EQ(*log, (std::vector<std::string>{"a.willDisappear", "a.didDisappear", "b.viewDidLoad",
                                            "b.willAppear", "b.didAppear"}));
  EXPECT_EQ(tab->tabBar()->selectedItem(), tabBarItem(*navB));

  // A refusing delegate keeps the selection; selecting in code asks nobody.
  delegate->calls.clear();
  delegate->allow = false;
  // The tap itself still lands on the button and reports true; the refusal shows only in the
  // missing "did a" and the unchanged index.
  EXPECT_TRUE(os::testing::tap(tab->tabBar()->buttonForItem(tabBarItem(*a).get())));
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"should a"});
  EXPECT_EQ(tab->selectedIndex(), 1u);
  tab->setSelectedIndex(0);
  // Still the one "should a" from the refused tap, so selecting in code added no call.
  EXPECT_EQ(delegate->calls.size(), 1u);
  EXPECT_TRUE(a->isVisible());
  tab->setSelectedIndex(9);  // out of range: ignored
  EXPECT_EQ(tab->selectedIndex(), 0u);
}

TEST_F(TabBarControllerTest, PushedPageHidingTheBottomBarHidesTheTabBar) {
  tab->setSelectedIndex(1);
  auto detail = std::make_shared<RecordingController>("detail", log);
  extras(*detail).hidesBottomBarWhenPushed = true;
  navB->pushViewController(detail, false);
  EXPECT_TRUE(tab->tabBar()->isHidden());
  // The bar must come back on the pop alone, with no tab change to trigger it.
  navB->popViewControllerAnimated(false);
  EXPECT_FALSE(tab->tabBar()->isHidden());
}

TEST_F(TabBarControllerTest, ChildrenAddedDirectlyBecomeTabsAndBarLook) {
  auto c = std::make_shared<RecordingController>("c", log);
  tabBarItem(*c)->setTitle("Third");
  tab->addChildViewController(c);
  // Completes the usual containment pair of add, then didMove.
  c->didMoveToParentViewController(tab.get());
  EXPECT_EQ(tab->viewControllers().size(), 3u);
  EXPECT_EQ(tab->tabBar()->items().size(), 3u);
  EXPECT_NE(os::testing::findViewByText("Third"), nullptr);

  auto bar = tab->tabBar();
  auto bg = graphics::Image::imageWithColor(Color::whiteColor(), {1, 1}, 1);
  auto shadow = graphics::Image::imageWithColor(Color::grayColor(), {1, 1}, 1);
  bar->setBackgroundImage(bg);
  bar->setShadowImage(shadow);
  bar->setTintColor(Color::redColor());
  EXPECT_EQ(bar->backgroundImage(), bg);
  EXPECT_EQ(bar->shadowImage(), shadow);
  // The page a is the selected tab, so its button is the one expected in the tint colour.
  EXPECT_EQ(bar->buttonForItem(tabBarItem(*a).get())->currentTitleColor(), Color::redColor());
  auto selected = graphics::Image::imageWithColor(Color::blueColor(), {2, 2}, 1);
  // Set after the bar already shows the item: the button can only follow through the item's change
  // handler.
  tabBarItem(*a)->setSelectedImage(selected);
  EXPECT_EQ(bar->buttonForItem(tabBarItem(*a).get())->currentImage(), selected);
}

TEST_F(TabBarControllerTest, NavigationTabShowsItsRootsItemDrawnInTheBar) {
  // The page's own item, set before it goes into a navigation controller
  // that becomes the tab: the bar shows its title and image.
  auto page = std::make_shared<ViewController>();
  auto icon = Image::imageWithCGImage(
      graphics::Bitmap::create(20, 20, graphics::PixelFormat::straightRGBA()));
  tabBarItem(*page)->setTitle("Third");
  tabBarItem(*page)->setImage(icon);
  auto nav = std::make_shared<NavigationController>(page);
  tab->setViewControllers({a, navB, nav});
  // With no item of its own, the navigation controller hands out its root's very object, so later
  // changes to either reach the same button.
  EXPECT_EQ(tabBarItem(*nav), tabBarItem(*page));
  auto button = tab->tabBar()->buttonForItem(tabBarItem(*page).get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->titleForState(kControlStateNormal), std::optional<std::string>("Third"));
  EXPECT_EQ(button->currentImage(), icon);
  // A navigation controller's own item wins over its root's.
  auto own = std::make_shared<TabBarItem>("Own", nullptr, nullptr);
  extras(*nav).tabBarItem = own;
  EXPECT_EQ(tabBarItem(*nav), own);

  // Drawn: the selected title in the tint colour, the others grey, on the
  // bar's light background.
  tab->tabBar()->setTintColor(Color::colorWithRed(1, 0, 0));
  auto image = snapshotScreenImage(1);
  ASSERT_NE(image, nullptr);
  const Rect bar = tab->tabBar()->frame();
  std::size_t red = 0, grey = 0;
  // The bar's frame is used directly as pixel coordinates, which needs one pixel per point and a
  // bar placed in screen coordinates.
  for (auto y = static_cast<std::size_t>(bar.origin.y);
       y < static_cast<std::size_t>(bar.origin.y + TabBar::kHeight); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(bar.size.width); ++x) {
      std::uint8_t p[4];
      image->CGImage()->pixelRGBA(x, y, p);
      // The thresholds leave room for smoothed glyph edges: (255, 90, 90) counts as red, while an
      // even blend with white, (255, 128, 128), does not.
      if (p[0] > 150 && p[1] < 100 && p[2] < 100) ++red;
      // Equal channels below 180 count as grey, so a light neutral background is not mistaken for
      // text.
      if (p[0] < 180 && p[0] == p[1] && p[1] == p[2]) ++grey;
    }
  }
  EXPECT_GT(red, 10u);
  EXPECT_GT(grey, 10u);
}

}  // namespace
}  // namespace os::ui
