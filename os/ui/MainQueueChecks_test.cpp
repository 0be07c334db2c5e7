// Views and controllers are main-queue only: in Debug and sanitizer builds
// each entry point that changes the view tree, lays it out, hit-tests it or
// moves controllers aborts when called from another thread.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBarController.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

#if OS_DCHECK_IS_ON()
// The objects are built here on the test's own thread, because building the tree goes through
// calls that are themselves checked. Just the call under test moves to another thread.
TEST(MainQueueChecksDeathTest, ViewsAndControllersRefuseOtherThreads) {
  auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto child = std::make_shared<View>(Rect(0, 0, 5, 5));
  // Gives child a superview, so the removeFromSuperview case has something to remove.
  view->addSubview(child);
  auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  auto tabs = std::make_shared<TabBarController>();
  // Two controllers make index 1 a valid choice for the setSelectedIndex case.
  tabs->setViewControllers({std::make_shared<ViewController>(), std::make_shared<ViewController>()},
                           false);
  auto fresh = std::make_shared<ViewController>();

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The lambdas capture by reference, so the objects above must outlive the loop. An entry point
  // that gains a thread check can be covered by adding a row.
  const Case cases[] = {
      {"addSubview", [&] { view->addSubview(std::make_shared<View>()); }},
      {"removeFromSuperview", [&] { child->removeFromSuperview(); }},
      {"setNeedsLayout", [&] { view->setNeedsLayout(); }},
      {"layoutIfNeeded", [&] { view->layoutIfNeeded(); }},
      {"setHidden", [&] { view->setHidden(true); }},
      {"hitTest",
       [&] {
         view->hitTest(Point{1, 1}, nullptr);
       }},
      {"view", [&] { fresh->view(); }},
      {"addChildViewController", [&] { root->addChildViewController(fresh); }},
      {"presentViewController", [&] { presentViewController(*root, fresh, false); }},
      {"pushViewController", [&] { nav->pushViewController(fresh, false); }},
      {"popViewControllerAnimated", [&] { nav->popViewControllerAnimated(false); }},
      {"setSelectedIndex", [&] { tabs->setSelectedIndex(1); }},
      {"makeKeyAndVisible", [&] { window->makeKeyAndVisible(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_DEATH runs the statement in a child process, so an abort ends that process and the
    // objects here stay unchanged for the next case. Joining waits for the thread's call; if it
    // returns without aborting, the expectation fails. The expected text makes sure that the
    // thread check caused the death.
    EXPECT_DEATH(std::thread(c.call).join(), "thread check failed: called off the main queue");
  }
  // The setup happened in the parent process, so its UI state and queued work are cleared for the
  // tests that follow.
  os::testing::resetUI();
  os::testing::discardPendingWork();
}
#endif

}  // namespace
}  // namespace os::ui
