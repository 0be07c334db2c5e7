/*
 * Drives a navigation controller inside a visible window and checks its stack, the order of
 * appearance callbacks, the bar, the safe area, the swipe that pops and modal presentation. The
 * fixture puts one root page on screen, and the pages a test makes write to the same log as the
 * root, so the order between controllers can be compared. Animated changes are completed by
 * advancing the test clock; unanimated ones are checked straight after the call.
 */
#include "os/ui/NavigationController.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

using testsupport::Log;
using testsupport::makeLog;
using testsupport::RecordingController;

class NavigationControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = makeLog();
    root = std::make_shared<RecordingController>("root", log);
    nav = std::make_shared<NavigationController>(root);
    window = std::make_shared<Window>();
    // The controller joins a window that is then shown, so appearance callbacks and window lookups
    // work as they do on screen.
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Drops whatever was logged while the window came up, so a test can compare the log from its
    // first entry.
    log->clear();
  }
  // GoogleTest calls this even after a failed ASSERT, so a test that stopped early is reset too.
  void TearDown() override { os::testing::resetUI(); }
  std::shared_ptr<RecordingController> page(const std::string& name) {
    return std::make_shared<RecordingController>(name, log);
  }

  // Shared by the root and every controller made by page(); an entry has the form "name.callback".
  Log log;
  std::shared_ptr<RecordingController> root;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(NavigationControllerTest, RootIsInstalledAndShown) {
  EXPECT_EQ(nav->viewControllers(), std::vector<ViewControllerPtr>{root});
  EXPECT_EQ(root->parentViewController(), nav);
  EXPECT_EQ(navigationController(*root), nav);
  EXPECT_TRUE(root->isVisible());
  EXPECT_TRUE(root->view()->window() == window);
  EXPECT_EQ(nav->navigationBar()->displayedTitle(), "root");
  EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(NavigationControllerTest, AnimatedPushAndPopRunOnTheClock) {
  // Push and pop each split their callbacks: the "will" calls come with the request, the "did"
  // calls when the transition ends.
  auto second = page("second");
  int pushed = 0;
  nav->pushViewController(second, true, [&] { ++pushed; });
  // The stack changes at once; the transition ends on the clock.
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_TRUE(nav->isTransitioning());
  // The new page is told of its parent before its view loads, and the old page starts to leave
  // before the new one starts to appear.
  EXPECT_EQ(*log, (std::vector<std::string>{"second.willMove", "second.viewDidLoad",
                                            "root.willDisappear", "second.willAppear"}));
  // Half way through, the completion must not have run; the next advance brings the total to one
  // and a half durations, past the end.
  os::testing::advance(NavigationController::kTransitionDuration / 2);
  EXPECT_EQ(pushed, 0);
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(pushed, 1);
  EXPECT_FALSE(nav->isTransitioning());
  // Skips the four entries checked above and looks only at what the end of the transition added.
  EXPECT_EQ(std::vector<std::string>(log->begin() + 4, log->end()),
            (std::vector<std::string>{"root.didDisappear", "second.didAppear", "second.didMove"}));
  EXPECT_EQ(root->view()->superview(), nullptr) << "the covered page leaves the screen";
  EXPECT_EQ(second->view()->frame(), nav->view()->bounds());
  // The bar shows the new title and a back button titled after the root.
  ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
  EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "root");
  EXPECT_EQ(nav->navigationBar()->displayedTitle(), "second");

  log->clear();
  int popped = 0;
  // The popped page is returned and the stack is shorter at once, while the page's "did" callbacks
  // still wait for the clock.
  EXPECT_EQ(nav->popViewControllerAnimated(true, [&] { ++popped; }), second);
  EXPECT_EQ(nav->topViewController(), root);
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(popped, 1);
  // A pop brackets the appearance calls with willMove(nil) first and didMove(nil) last, so the
  // page loses its parent only after it has disappeared.
  EXPECT_EQ(*log, (std::vector<std::string>{"second.willMove(nil)", "second.willDisappear",
                                            "root.willAppear", "second.didDisappear",
                                            "root.didAppear", "second.didMove(nil)"}));
  EXPECT_EQ(second->parentViewController(), nullptr);
  EXPECT_EQ(second->view()->superview(), nullptr);
}

TEST_F(NavigationControllerTest, UnanimatedChangesHappenAtOnce) {
  auto a = page("a");
  auto b = page("b");
  int done = 0;
  nav->pushViewController(a, false, [&] { ++done; });
  nav->pushViewController(b, false, [&] { ++done; });
  // Both completions have run without any advance of the clock, and the second push did not have
  // to wait for the first.
  EXPECT_EQ(done, 2);
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(a->isVisible());
  auto popped = nav->popToRootViewControllerAnimated(false, [&] { ++done; });
  // The popped pages come back in stack order, the lowest first, and the root is not among them.
  EXPECT_EQ(popped, (std::vector<ViewControllerPtr>{a, b}));
  EXPECT_EQ(done, 3);
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(a->parentViewController(), nullptr);
  // Nothing to pop: nullptr, and the completion still runs.
  EXPECT_EQ(nav->popViewControllerAnimated(true, [&] { ++done; }), nullptr);
  EXPECT_EQ(done, 4);
  // Replaces the whole stack with pages that were popped before, which shows that they can be used
  // again and that even the root can be removed.
  nav->setViewControllers({a, b}, false);
  EXPECT_EQ(nav->viewControllers(), (std::vector<ViewControllerPtr>{a, b}));
  EXPECT_EQ(root->parentViewController(), nullptr);
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(root->isVisible());
}

TEST_F(NavigationControllerTest, OperationsDuringATransitionWaitForIt) {
  auto a = page("a");
  auto b = page("b");
  std::vector<std::string> order;
  nav->pushViewController(a, true, [&] { order.push_back("a"); });
  // Requested while the push of a is still running, so it must neither change the stack yet nor be
  // lost.
  nav->pushViewController(b, true, [&] { order.push_back("b"); });
  EXPECT_EQ(nav->topViewController(), a) << "the second push waits";
  // One duration ends the push of a and lets the waiting push begin: b is already on top, but only
  // a's completion has run.
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(order, std::vector<std::string>{"a"});
  EXPECT_EQ(nav->topViewController(), b);
  // The second push needs a full duration of its own, counted from the end of the first.
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_TRUE(b->isVisible());
}

TEST_F(NavigationControllerTest, PushingTheSameControllerTwiceIsRefused) {
  auto a = page("a");
  nav->pushViewController(a, false);
  int done = 0;
  // Refused pushes still run their completions, so done reaches 2 while the stack keeps its two
  // entries, root and a. This holds for the page on top and for one further down.
  nav->pushViewController(a, false, [&] { ++done; });
  nav->pushViewController(root, false, [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(NavigationControllerTest, BackButtonAndBarItemsAreTappable) {
  auto a = page("a");
  bool rightTapped = false;
  navigationItem(*a)->setRightBarButtonItem(std::make_shared<BarButtonItem>(
      "Save", BarButtonItemStyle::Done, [&](BarButtonItem&) { rightTapped = true; }));
  // The back item belongs to the page underneath: the root's "Home" replaces its title on the
  // button shown while a is on top.
  navigationItem(*root)->setBackBarButtonItem(
      std::make_shared<BarButtonItem>("Home", BarButtonItemStyle::Plain));
  nav->pushViewController(a, false);
  // Lays the window out first, so that the new bar buttons have their frames before they are
  // tapped.
  window->layoutIfNeeded();
  EXPECT_TRUE(os::testing::tap(os::testing::findViewByText("Save")));
  EXPECT_TRUE(rightTapped);
  auto back = nav->navigationBar()->backButton();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->currentTitle(), "Home");
  EXPECT_TRUE(os::testing::tap(back));
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), root);

  // A left item replaces the back button; a custom view is shown as it is.
  auto b = page("b");
  // Bar items can wrap a view; this one must become a direct subview of the bar, as must the title
  // view below.
  auto custom = std::make_shared<View>(Rect(0, 0, 25, 25));
  navigationItem(*b)->setLeftBarButtonItem(std::make_shared<BarButtonItem>(custom));
  auto titleView = std::make_shared<Label>(Rect(0, 0, 100, 30));
  navigationItem(*b)->setTitleView(titleView);
  nav->pushViewController(b, false);
  EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
  EXPECT_EQ(custom->superview(), nav->navigationBar());
  EXPECT_EQ(titleView->superview(), nav->navigationBar());
  EXPECT_TRUE(nav->navigationBar()->titleLabel()->isHidden());
}

TEST_F(NavigationControllerTest, HiddenBarAndBarLook) {
  nav->setNavigationBarHidden(true, false);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  // The look is set while the bar is hidden, and must be kept all the same.
  auto bar = nav->navigationBar();
  bar->setBarTintColor(Color::whiteColor());
  // The title attributes are checked through the label, since they matter only if they reach the
  // text that is drawn.
  bar->setTitleTextAttributes({{text::kForegroundColorAttributeName, Color::redColor()}});
  auto shadow = graphics::Image::imageWithColor(Color::grayColor(), {1, 1}, 1);
  bar->setShadowImage(shadow);
  EXPECT_EQ(bar->barTintColor(), Color::whiteColor());
  EXPECT_EQ(bar->shadowImage(), shadow);
  EXPECT_EQ(bar->titleLabel()->textColor(), Color::redColor());
}

// Content under the bar counts the bar in its safe area (a scroll view there
// starts its content below the bar); content below an opaque bar, the bar's
// own views and a hidden bar add nothing.
TEST_F(NavigationControllerTest, TheBarOverTheContentIsPartOfItsSafeArea) {
  os::testing::runUntilIdle();
  const double status = window->safeAreaInsets().top;
  // The lower edge of the bar is the inset expected of content beneath it: a bar at y 20 with a
  // height of 44 would give 64.
  const double barBottom = nav->navigationBar()->frame().origin.y + NavigationBar::kHeight;
  // Without this gap an inset from the status area alone could not be told from one that includes
  // the bar.
  ASSERT_GT(barBottom, status);
  auto content = root->view();
  // With the translucent bar the content starts at the top of the screen, so the bar overlaps it.
  ASSERT_EQ(content->frame().origin.y, 0);
  auto scroll = std::make_shared<ScrollView>(content->bounds());
  scroll->setContentSize({content->bounds().size.width, 3000});
  content->addSubview(scroll);
  // Starts 10 points below the bar, so nothing overlaps it and its own inset must be 0.
  auto below = std::make_shared<View>(Rect(0, barBottom + 10, 100, 100));
  content->addSubview(below);

  EXPECT_EQ(content->safeAreaInsets().top, barBottom);
  EXPECT_EQ(scroll->adjustedContentInset().top, barBottom);
  EXPECT_EQ(below->safeAreaInsets().top, 0);
  EXPECT_EQ(nav->navigationBar()->safeAreaInsets().top, 0);

  // An opaque bar pushes the content down instead of covering it: the frame now starts at the
  // bar's lower edge and the inset falls to 0.
  nav->navigationBar()->setTranslucent(false);
  nav->view()->setNeedsLayout();
  nav->view()->layoutIfNeeded();
  os::testing::runUntilIdle();
  EXPECT_EQ(content->frame().origin.y, barBottom);
  EXPECT_EQ(content->safeAreaInsets().top, 0);

  // Translucent again before hiding, so the change in the inset comes from the hidden bar; only
  // the window's own top inset remains.
  nav->navigationBar()->setTranslucent(true);
  nav->setNavigationBarHidden(true, false);
  os::testing::runUntilIdle();
  EXPECT_EQ(content->safeAreaInsets().top, status);
  EXPECT_EQ(scroll->adjustedContentInset().top, status);
}

// Gives a fixed answer to whether a gesture may begin and counts how often it was asked.
class PopGestureDelegate : public GestureRecognizerDelegate {
 public:
  int asked = 0;
  bool answer = true;
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
    ++asked;
    return answer;
  }
};

TEST_F(NavigationControllerTest, InteractivePopGestureAsksItsDelegate) {
  auto pop = nav->interactivePopGestureRecognizer();
  ASSERT_NE(pop, nullptr);
  // The navigation controller is the gesture's first delegate; the cast makes both sides pointers
  // to the same base class.
  EXPECT_EQ(pop->delegate().get(), static_cast<GestureRecognizerDelegate*>(nav.get()));
  EXPECT_FALSE(nav->gestureRecognizerShouldBegin(*pop)) << "one controller: no pop";
  auto a = page("a");
  nav->pushViewController(a, false);
  EXPECT_TRUE(nav->gestureRecognizerShouldBegin(*pop));
  // A swipe across the screen pops.
  window->layoutIfNeeded();
  // The touch starts 10 points from the left edge and moves right to 300, staying at one height.
  EXPECT_TRUE(os::testing::drag(a->view(), {{10, 300}, {60, 300}, {200, 300}, {300, 300}}));
  os::testing::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), root);

  auto delegate = std::make_shared<PopGestureDelegate>();
  delegate->answer = false;
  pop->setDelegate(delegate);
  nav->pushViewController(a, false);
  os::testing::drag(a->view(), {{10, 300}, {60, 300}, {200, 300}, {300, 300}});
  os::testing::advance(NavigationController::kTransitionDuration);
  // At least one question is required, not exactly one, as the number asked during a drag is not
  // part of the contract.
  EXPECT_GE(delegate->asked, 1);
  EXPECT_EQ(nav->topViewController(), a) << "the delegate refused";
}

// Notes the depth of the stack before each push and then lets the base class do the work.
class PushOverride : public NavigationController {
 public:
  using NavigationController::NavigationController;
  std::vector<std::size_t> depths;
  void pushViewController(const ViewControllerPtr& c, bool animated, Completion done) override {
    depths.push_back(viewControllers().size());
    NavigationController::pushViewController(c, animated, std::move(done));
  }
};

TEST_F(NavigationControllerTest, RootGoesThroughAnOverriddenPush) {
  auto r = page("r");
  // A virtual call made in a base constructor would not reach this override, so the root has to be
  // pushed later. The single depth of 0 shows that it was pushed once, onto an empty stack.
  auto custom = std::make_shared<PushOverride>(r);
  EXPECT_EQ(custom->topViewController(), r);
  EXPECT_EQ(custom->depths, std::vector<std::size_t>{0});
}

TEST_F(NavigationControllerTest, VisibleControllerIsThePresentedOne) {
  auto modal = page("modal");
  EXPECT_EQ(nav->visibleViewController(), root);
  // The root asks, but its outermost parent presents, so the presenter found from the modal page
  // is the navigation controller.
  presentViewController(*root, modal, false);
  EXPECT_EQ(presentingViewController(*modal), nav) << "the container presents";
  EXPECT_EQ(nav->visibleViewController(), modal);
  dismissViewControllerAnimated(*modal, false);
  EXPECT_EQ(nav->visibleViewController(), root);
}

}  // namespace
}  // namespace os::ui
