// MVBaseVC in a navigation controller presented from a window: the title
// label made on appearing, the bar title view, the back button's pop or
// dismiss, and the forms' keyboard habits.
#include "platform/ui/MVBaseVC.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace {

// Gives each test its own key window with a plain root controller, because dismissing from the
// navigation root can only be seen when something presented it. The navigation controller is kept
// in a member so that its bar and stack can still be examined after the dismissal.
class MVBaseVCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window_->setRootViewController(std::make_shared<os::ui::ViewController>());
    window_->makeKeyAndVisible();
    os::testing::runUntilIdle();
  }
  // Lets go of the window before the shared UI state is reset, then throws away queued work so
  // that nothing started here runs during the next test.
  void TearDown() override {
    window_.reset();
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }

  // Presents a navigation controller rooted in a new MVBaseVC.
  std::shared_ptr<MVBaseVC> presentRoot() {
    auto vc = std::make_shared<MVBaseVC>();
    nav_ = std::make_shared<os::ui::NavigationController>(vc);
    os::ui::presentViewController(*window_->rootViewController(), nav_, false);
    // Lets the presentation finish, so the view is loaded with its back button and the title label
    // exists when the controller is returned.
    os::testing::advance(0.5);
    return vc;
  }
  // Digs the button out of the left item's holder view. The result is null for a missing item as
  // well as for an empty holder, which is how the tests recognise the state after hiddenLeftBtn.
  static std::shared_ptr<os::ui::Button> backButton(os::ui::ViewController& vc) {
    auto item = os::ui::navigationItem(vc)->leftBarButtonItem();
    if (!item || !item->customView()) return nullptr;
    auto holder = item->customView();
    return holder->subviews().empty()
               ? nullptr
               : std::dynamic_pointer_cast<os::ui::Button>(holder->subviews().front());
  }

  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVBaseVCTest, TitleShowsOnlyAfterTheControllerFirstAppeared) {
  auto vc = std::make_shared<MVBaseVC>();
  // Called with no label made yet: nothing stores the text, and the label checked further down
  // starts out empty.
  vc->setTitle("早");
  EXPECT_EQ(os::ui::navigationItem(*vc)->titleView(), nullptr);
  EXPECT_EQ(vc->titleLabel(), nullptr);

  nav_ = std::make_shared<os::ui::NavigationController>(vc);
  os::ui::presentViewController(*window_->rootViewController(), nav_, false);
  os::testing::advance(0.5);
  auto label = vc->titleLabel();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame(), os::ui::Rect(0, 0, 95, 30));
  EXPECT_EQ(label->textAlignment(), os::ui::TextAlignment::Center);
  EXPECT_EQ(label->text(), "");  // not put into the item before setTitle
  EXPECT_NE(os::ui::navigationItem(*vc)->titleView(), label);
  // Now a label exists, so the same call both fills it and installs it in the navigation item.
  vc->setTitle("充值中心");
  EXPECT_EQ(os::ui::navigationItem(*vc)->titleView(), label);
  EXPECT_EQ(label->text(), "充值中心");

  // Each appearance makes a new label.
  nav_->pushViewController(std::make_shared<os::ui::ViewController>(), false);
  os::testing::advance(0.5);
  // Coming back to the controller runs viewWillAppear a second time, which replaces the label.
  nav_->popViewControllerAnimated(false);
  os::testing::advance(0.5);
  ASSERT_TRUE(vc->titleLabel());
  // The local pointer still owns the first label, so the second cannot reuse its address and the
  // inequality proves that a new object was made.
  EXPECT_NE(vc->titleLabel(), label);
}

// Pins the sizes and positions that the two builder methods set by hand, so a change to those
// numbers has to be made here too.
TEST_F(MVBaseVCTest, BackButtonGeometryAndBarTitleView) {
  auto vc = presentRoot();
  auto item = os::ui::navigationItem(*vc)->leftBarButtonItem();
  ASSERT_TRUE(item && item->customView());
  // The bar places its items; the holder keeps its size.
  EXPECT_EQ(item->customView()->bounds().size, (os::ui::Size{70, 30}));
  auto back = backButton(*vc);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frame(), os::ui::Rect(0, 2, 30, 25));
  EXPECT_EQ(back->accessibilityIdentifier(), "MV_nav_back");

  // Passing no image still creates the image view, which is enough to check its size and place.
  vc->SetBarTitleViewWithTitle("我的账号", nullptr);
  auto titleView = os::ui::navigationItem(*vc)->titleView();
  ASSERT_TRUE(titleView);
  EXPECT_EQ(titleView->tag(), MVBaseVC::kBarTitleViewTag);
  EXPECT_EQ(titleView->bounds().size, (os::ui::Size{120, 30}));
  // Uses the bar's size as laid out in the presented controller, the same source the title view is
  // centred from.
  const os::ui::Size bar = nav_->navigationBar()->bounds().size;
  EXPECT_EQ(titleView->center(), (os::ui::Point{bar.width / 2, bar.height / 2}));
  auto label = os::testing::findViewByText(titleView, "我的账号");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame(), os::ui::Rect(25, 0, 95, 30));
  auto image = os::testing::findView<os::ui::ImageView>(titleView);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bounds().size, (os::ui::Size{20, 20}));
  // Both centres are at y = 15: half of the label's height of 30, which the image copies.
  EXPECT_EQ(image->center().y, label->center().y);

  vc->hiddenNavBar(true);
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  vc->hiddenNavBar(false);
  EXPECT_FALSE(nav_->isNavigationBarHidden());
}

// Walks through both branches of popAction in turn: two controllers on the stack lead to a pop,
// one leads to a dismissal.
TEST_F(MVBaseVCTest, BackPopsAPushedControllerAndDismissesFromTheRoot) {
  auto root = presentRoot();
  auto pushed = std::make_shared<MVBaseVC>();
  nav_->pushViewController(pushed, false);
  os::testing::advance(0.5);
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto back = backButton(*pushed);
  ASSERT_TRUE(back);
  // A tap instead of a direct popAction call also covers the target that createLeftItem attaches
  // to the button.
  ASSERT_TRUE(os::testing::tap(back));
  os::testing::advance(0.5);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  // The button goes: the left item holds an empty view.
  EXPECT_EQ(backButton(*pushed), nullptr);
  // Popping leaves the presentation alone: the window's root still presents the same navigation
  // controller.
  EXPECT_EQ(os::ui::presentedViewController(*window_->rootViewController()), nav_);

  // From the root the whole navigation controller is dismissed, and the bar
  // title view leaves the bar.
  root->SetBarTitleViewWithTitle("标题", nullptr);
  // popAction searches the bar's views by tag, so the title view is put there by hand to be
  // certain that there is something to find and remove.
  nav_->navigationBar()->addSubview(os::ui::navigationItem(*root)->titleView());
  ASSERT_TRUE(nav_->navigationBar()->viewWithTag(MVBaseVC::kBarTitleViewTag));
  root->popAction();
  os::testing::advance(0.5);
  EXPECT_EQ(nav_->navigationBar()->viewWithTag(MVBaseVC::kBarTitleViewTag), nullptr);
  EXPECT_EQ(os::ui::presentedViewController(*window_->rootViewController()), nullptr);
  // Dismissing does not empty the stack; the root controller is still in it.
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

TEST_F(MVBaseVCTest, ReturnClosesTheKeyboardWithoutALineBreakAndATapOutsideEndsEditing) {
  auto vc = presentRoot();
  auto field = std::make_shared<os::ui::TextField>(os::ui::Rect(20, 200, 200, 30));
  // The return key is handled in the controller's delegate method, so the field has to be
  // connected to it before any typing.
  field->setDelegate(std::static_pointer_cast<os::ui::TextFieldDelegate>(vc));
  vc->view()->addSubview(field);
  ASSERT_TRUE(os::testing::typeText(field, "ab"));
  EXPECT_TRUE(field->isFirstResponder());
  // The delegate refuses the line break and gives up the keyboard, so the text stays "ab" while
  // the focus goes.
  ASSERT_TRUE(os::testing::typeText(field, "\n"));
  EXPECT_EQ(field->text(), "ab");
  EXPECT_FALSE(field->isFirstResponder());

  // Other text goes in as typed.
  ASSERT_TRUE(os::testing::typeText(field, "c"));
  // The letter is appended to the text kept from before, "ab" plus "c", as the delegate accepts
  // anything but a lone line break.
  EXPECT_EQ(field->text(), "abc");
  // The field covers x 20 to 220 and y 200 to 230, so the point (300, 500) misses it and the touch
  // reaches the controller, whose touchesBegan ends editing.
  ASSERT_TRUE(os::testing::tapAt(vc->view(), os::ui::Point{300, 500}));
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
