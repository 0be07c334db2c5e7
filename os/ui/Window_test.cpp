#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

namespace os::ui {
namespace {

// A window shown with a controller, an editing text field (first responder,
// keyboard, notification observers) and an animation in flight: what a
// screen holds when the process ends.
std::shared_ptr<Window> showBusyWindow() {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto controller = std::make_shared<ViewController>();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  controller->view()->addSubview(field);
  field->becomeFirstResponder();
  View::animateWithDuration(10, [field] { field->setAlpha(0.5); });
  return window;
}

// Objects with static lifetime hold windows (the application's delegate does)
// and release them while the process exits, after every function-local static
// made later is gone. The window list and the other registries a window
// touches then must still be there. Each case runs in a child process that
// leaves through exit(); a sanitizer build reports a use after free there as
// a non-zero exit.
TEST(WindowDeathTest, WindowsHeldByStaticObjectsAreReleasedSafelyAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  EXPECT_EXIT(
      {
        static std::shared_ptr<Window> held;  // made before any registry
        held = showBusyWindow();
        os::testing::discardPendingWork();  // the main loop has ended
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "a window held by a static object";

  EXPECT_EXIT(
      {
        // As at launch: the application first, then the delegate's window.
        Application& application = Application::sharedInstance();
        struct Delegate : ApplicationDelegate {};
        auto delegate = std::make_shared<Delegate>();
        delegate->window = showBusyWindow();
        application.setDelegate(std::move(delegate));  // exit() unwinds no stack
        os::testing::discardPendingWork();

        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "a window held by the application's delegate";
}

}  // namespace
}  // namespace os::ui
