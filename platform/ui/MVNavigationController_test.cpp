// MVNavigationController: its bar, every push animated, and the back button
// that only a controller pushed onto a non-empty stack gets.
#include "platform/ui/MVNavigationController.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/text/AttributedString.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace {

// Records whether each push asked for animation as it reaches the base.
class AnimationProbe : public os::ui::ViewController {
 public:
  // Calls the base first, then notes the flag. One entry per appearance lets a test check how
  // often the controller appeared as well as whether it was animated.
  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    appearedAnimated.push_back(animated);
  }
  std::vector<bool> appearedAnimated;
};

// Each test starts with a visible window whose root is nav_, with the probe root_ alone on its
// stack. Work queued by showing the window has run before the test body begins.
class MVNavigationControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    root_ = std::make_shared<AnimationProbe>();
    nav_ = std::make_shared<MVNavigationController>(root_);
    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    window_.reset();
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }

  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<AnimationProbe> root_;
  std::shared_ptr<MVNavigationController> nav_;
};

TEST_F(MVNavigationControllerTest, BarLooksThePlatformsWay) {
  auto bar = nav_->navigationBar();
  // ASSERT rather than EXPECT, because the next line dereferences the value.
  ASSERT_TRUE(bar->barTintColor());
  EXPECT_EQ(*bar->barTintColor(), os::ui::Color::whiteColor());
  const auto attributes = bar->titleTextAttributes();
  // Checks only that a title colour is set, not which one.
  ASSERT_TRUE(attributes.count(os::text::kForegroundColorAttributeName));
  ASSERT_TRUE(bar->shadowImage());
  EXPECT_EQ(bar->shadowImage()->size(), (os::graphics::Size{1, 1}));
  auto pop = nav_->interactivePopGestureRecognizer();
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->delegate().get(), static_cast<os::ui::GestureRecognizerDelegate*>(nav_.get()));
}

TEST_F(MVNavigationControllerTest, TheRootHasNoBackButtonAndKeepsTheTabBar) {
  // The stack was empty when root_ went in, so neither the button nor the tab bar flag may have
  // been set on it.
  EXPECT_EQ(os::ui::navigationItem(*root_)->leftBarButtonItem(), nullptr);
  EXPECT_FALSE(os::ui::extras(*root_).hidesBottomBarWhenPushed);
}

TEST_F(MVNavigationControllerTest, PushesAreAnimatedAndGetABackButtonThatPops) {
  auto pushed = std::make_shared<AnimationProbe>();
  // Passes false on purpose: an override that handed the flag through would record false, and a
  // second appearance would add an entry.
  nav_->pushViewController(pushed, false);
  ASSERT_EQ(pushed->appearedAnimated, std::vector<bool>{true});
  os::testing::advance(1.0);
  EXPECT_TRUE(os::ui::extras(*pushed).hidesBottomBarWhenPushed);
  auto item = os::ui::navigationItem(*pushed)->leftBarButtonItem();
  ASSERT_TRUE(item);
  auto back = std::dynamic_pointer_cast<os::ui::Button>(item->customView());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bounds().size, (os::ui::Size{25, 25}));
  EXPECT_EQ(back->accessibilityIdentifier(), "MV_nav_back");

  // A third push gets its own button; each pops the top controller.
  auto third = std::make_shared<AnimationProbe>();
  nav_->pushViewController(third, true);
  os::testing::advance(1.0);
  ASSERT_EQ(nav_->viewControllers().size(), 3u);
  auto thirdBack = os::ui::navigationItem(*third)->leftBarButtonItem()->customView();
  // A tap instead of a call to backBtnClick also covers the wiring of the button. The stack goes
  // from 3 to 2 here and to 1 with the next tap.
  ASSERT_TRUE(os::testing::tap(thirdBack));
  os::testing::advance(1.0);
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
  EXPECT_EQ(nav_->topViewController(), pushed);
  // back was fetched while its controller was on top; with the third popped it is on top again, so
  // the same button now pops it.
  ASSERT_TRUE(os::testing::tap(back));
  os::testing::advance(1.0);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  // The root appeared again, animated, after the pop.
  EXPECT_EQ(root_->appearedAnimated.back(), true);
}

}  // namespace
