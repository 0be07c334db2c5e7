/*
 * Runs modal presentation, dismissal and the per-controller records against a live window. The
 * fixture puts a recording root controller on screen, and all pages made by the fixture write
 * their life cycle callbacks into one shared log, so the order of calls across controllers can be
 * compared as a single list. Unanimated calls are checked right after they return, while animated
 * ones need os::testing::advance to move the clock past kPresentationDuration before their end
 * state holds.
 */
#include "os/ui/Presentation.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

using testsupport::Log;
using testsupport::makeLog;
using testsupport::RecordingController;

class PresentationTest : public ::testing::Test {
 protected:
  // The window has to be visible before a test presents from root, since a controller whose view
  // is outside a window is refused. The log is cleared last so that root's own first appearance
  // does not show up in the expected lists.
  void SetUp() override {
    log = makeLog();
    root = std::make_shared<RecordingController>("root", log);
    window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    log->clear();
  }
  // gtest destroys the fixture's members only after this returns, so root and window are still
  // held while the UI is reset.
  void TearDown() override { os::testing::resetUI(); }
  std::shared_ptr<RecordingController> page(const std::string& name) {
    return std::make_shared<RecordingController>(name, log);
  }

  Log log;
  std::shared_ptr<RecordingController> root;
  std::shared_ptr<Window> window;
};

// A controller that holds back dismissals sent to itself until allowed.
class GuardedController : public ViewController {
 public:
  bool allow = false;
  int asked = 0;
  // A held-back request is dropped together with its completion, and nothing is kept for later.
  // Setting allow afterwards therefore has no effect on earlier requests; the dismissal must be
  // sent again.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override {
    ++asked;
    if (allow) ViewController::dismissViewControllerAnimated(animated, std::move(completion));
  }
};

// Covers the difference between addressing the guarded controller and addressing one inside it:
// asked goes 1, 1, 2 over the three dismissals while done goes 0, 1, 2.
TEST_F(PresentationTest, AControllerDecidesOnDismissalsSentToItselfOnly) {
  auto guarded = std::make_shared<GuardedController>();
  auto inner = std::make_shared<NavigationController>(page("inner"));
  guarded->addChildViewController(inner);
  presentViewController(*root, guarded, false);
  int done = 0;

  // Sent to the guarded controller: held back, its completion not run.
  dismissViewControllerAnimated(*guarded, false, [&] { ++done; });
  EXPECT_EQ(guarded->asked, 1);
  EXPECT_EQ(presentedViewController(*root), guarded);
  EXPECT_EQ(done, 0);

  // Sent to a controller inside it: not asked, the dismissal happens.
  dismissViewControllerAnimated(*inner, false, [&] { ++done; });
  // The unchanged count shows that the guard is consulted only when it is itself the receiver,
  // although it is the one that leaves the screen here.
  EXPECT_EQ(guarded->asked, 1);
  EXPECT_EQ(presentedViewController(*root), nullptr);
  EXPECT_EQ(done, 1);

  // Allowed, the override forwards to the dismissal it inherits.
  presentViewController(*root, guarded, false);
  guarded->allow = true;
  dismissViewControllerAnimated(*guarded, false, [&] { ++done; });
  EXPECT_EQ(guarded->asked, 2);
  EXPECT_EQ(presentedViewController(*root), nullptr);
  EXPECT_EQ(done, 2);
}

TEST_F(PresentationTest, FullScreenPresentAndDismissRunOnTheClock) {
  auto modal = page("modal");
  int presented = 0;
  presentViewController(*root, modal, true, [&] { ++presented; });
  EXPECT_EQ(presentedViewController(*root), modal);
  EXPECT_EQ(presentingViewController(*modal), root);
  EXPECT_TRUE(isBeingPresented(*modal));
  // Loading the presented view comes first, and the arriving controller is told before the leaving
  // one. The did-callbacks are absent because the clock has not moved yet.
  EXPECT_EQ(*log, (std::vector<std::string>{"modal.viewDidLoad", "modal.willAppear",
                                            "root.willDisappear"}));
  // Cover-vertical: the view starts below the screen and ends covering it.
  EXPECT_EQ(modal->view()->frame(), window->bounds()) << "final values are set at once";
  // With the frame already at its end value, the slide exists only as an animation on the layer,
  // so this is the sign that one is running.
  EXPECT_FALSE(modal->view()->layer()->animationKeys().empty());
  os::testing::advance(kPresentationDuration / 2);
  EXPECT_EQ(presented, 0);
  // The two steps add up to 0.45 s, past the 0.3 s duration; after the first one, at 0.15 s, the
  // completion must still be waiting.
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(presented, 1);
  EXPECT_FALSE(isBeingPresented(*modal));
  // Skips the three entries checked at the start and compares only what the end of the transition
  // added.
  EXPECT_EQ(std::vector<std::string>(log->begin() + 3, log->end()),
            (std::vector<std::string>{"root.didDisappear", "modal.didAppear"}));
  EXPECT_EQ(root->view()->window(), nullptr) << "the covered view leaves the window";
  EXPECT_EQ(modal->view()->superview(), window);

  log->clear();
  int dismissed = 0;
  // Sent to the presented controller, the dismissal goes to its presenter.
  dismissViewControllerAnimated(*modal, true, [&] { ++dismissed; });
  // Checked before the clock moves: the presenter's view must return at the start of the
  // dismissal, or the sliding view would uncover an empty window.
  EXPECT_EQ(root->view()->window(), window) << "back under the leaving view";
  os::testing::advance(kPresentationDuration / 2);
  EXPECT_EQ(dismissed, 0);
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(*log, (std::vector<std::string>{"modal.willDisappear", "root.willAppear",
                                            "modal.didDisappear", "root.didAppear"}));
  EXPECT_EQ(presentedViewController(*root), nullptr);
  EXPECT_EQ(presentingViewController(*modal), nullptr);
  EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST_F(PresentationTest, DismissCompletionRunsEvenWithNothingPresented) {
  int done = 0;
  // Although animated is true, no clock step is needed, as there is no transition to wait for.
  dismissViewControllerAnimated(*root, true, [&] { ++done; });
  EXPECT_EQ(done, 1);
  auto loose = page("loose");
  dismissViewControllerAnimated(*loose, false, [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_TRUE(log->empty());
}

TEST_F(PresentationTest, OverFullScreenAndCrossDissolveKeepThePresenterOnScreen) {
  auto modal = page("modal");
  extras(*modal).modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
  extras(*modal).modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
  presentViewController(*root, modal, true);
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(modal->view()->alpha(), 1);
  // No root entries are expected, because this style leaves the presenter on screen and gives it
  // no disappear callbacks.
  EXPECT_EQ(*log,
            (std::vector<std::string>{"modal.viewDidLoad", "modal.willAppear", "modal.didAppear"}));
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(root->view()->window(), window);
  dismissViewControllerAnimated(*root, false);
  EXPECT_EQ(modal->view()->superview(), nullptr);
  EXPECT_TRUE(root->isVisible());
}

TEST_F(PresentationTest, OverCurrentContextCoversTheContextView) {
  auto nav = std::make_shared<NavigationController>(page("inner"));
  window->setRootViewController(nav);
  auto inner = nav->topViewController();
  extras(*nav).definesPresentationContext = true;
  auto modal = page("modal");
  extras(*modal).modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
  presentViewController(*inner, modal, false);
  // The request was made on inner, but the search up the parent chain stops at nav, which defines
  // the context and so becomes the presenter.
  EXPECT_EQ(presentingViewController(*modal), nav);
  // A null target view converts to window coordinates, which lets the modal's frame be compared
  // with the area nav covers in the window.
  EXPECT_EQ(modal->view()->frame(), nav->view()->convertRectToView(nav->view()->bounds(), nullptr));
  EXPECT_TRUE(inner->isVisible());
}

TEST_F(PresentationTest, PresentingTwiceIsRefusedAndDismissingAChainRemovesAll) {
  auto a = page("a");
  auto b = page("b");
  auto c = page("c");
  presentViewController(*root, a, false);
  int called = 0;
  presentViewController(*root, b, false, [&] { ++called; });
  EXPECT_EQ(called, 0) << "already presenting: refused";
  EXPECT_EQ(presentingViewController(*b), nullptr);
  // Each new page is presented from the last one, giving the chain root, a, b, c; root itself can
  // hold only one presented controller.
  presentViewController(*a, b, false);
  presentViewController(*b, c, false);
  EXPECT_EQ(topPresentedViewController(root), c);
  EXPECT_TRUE(c->isVisible());
  dismissViewControllerAnimated(*root, true, [&] { ++called; });
  // One duration is enough for all three pages, and the completion runs once for the whole chain,
  // not once per page.
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(called, 1);
  for (auto& x : {a, b, c}) {
    EXPECT_EQ(x->view()->superview(), nullptr);
    EXPECT_EQ(presentingViewController(*x), nullptr);
    EXPECT_FALSE(x->isVisible());
  }
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(root->view()->window(), window);
}

// All three requests are made before the clock moves. Run at once, the last would be refused
// because root still presents a, so its success shows that it waited for the dismissal.
TEST_F(PresentationTest, RequestsDuringATransitionWait) {
  auto a = page("a");
  auto b = page("b");
  std::vector<std::string> order;
  presentViewController(*root, a, true, [&] { order.push_back("presented a"); });
  dismissViewControllerAnimated(*root, true, [&] { order.push_back("dismissed a"); });
  presentViewController(*root, b, true, [&] { order.push_back("presented b"); });
  // Each step ends one transition and lets the next waiting request start, so three requests need
  // three durations.
  os::testing::advance(kPresentationDuration);
  os::testing::advance(kPresentationDuration);
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(order, (std::vector<std::string>{"presented a", "dismissed a", "presented b"}));
  EXPECT_EQ(presentedViewController(*root), b);
}

TEST_F(PresentationTest, PresentingFromAViewOutsideAWindowIsRefused) {
  auto loose = page("loose");
  auto modal = page("modal");
  int called = 0;
  // loose was never given to a window or a parent, so the refusal leaves both the completion and
  // the presented link untouched.
  presentViewController(*loose, modal, false, [&] { ++called; });
  EXPECT_EQ(called, 0);
  EXPECT_EQ(presentedViewController(*loose), nullptr);
}

TEST_F(PresentationTest, ItemsAndFlagsLiveWithTheController) {
  auto a = page("a");
  // Two calls must give the same pointer: the item is made once and then kept in the controller's
  // record.
  EXPECT_EQ(navigationItem(*a), navigationItem(*a));
  EXPECT_EQ(navigationItem(*a)->title(), "a");
  tabBarItem(*a)->setTitle("Tab");
  EXPECT_EQ(tabBarItem(*a)->title(), "Tab");
  EXPECT_TRUE(extras(*a).automaticallyAdjustsScrollViewInsets);
  extras(*a).automaticallyAdjustsScrollViewInsets = false;
  EXPECT_FALSE(extras(*a).automaticallyAdjustsScrollViewInsets);
  EXPECT_EQ(navigationController(*a), nullptr);
  auto other = page("other");
  // The flag changed on the first controller still has its default here, so records are not
  // shared.
  EXPECT_TRUE(extras(*other).automaticallyAdjustsScrollViewInsets);
}

}  // namespace
}  // namespace os::ui
