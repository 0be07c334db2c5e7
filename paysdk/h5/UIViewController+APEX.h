// UIViewController(APEX): the window the payment SDK draws on and the
// controller on top of it. Main queue only.
#pragma once

#include <memory>

#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

struct UIViewControllerAPEX {
  // apCurrentWindow: the facade's targetWindow when the host named one; else
  // the application's first window when it is shown and exactly as large as
  // the main screen; else the key window (nullptr when there is none).
  static std::shared_ptr<os::ui::Window> apCurrentWindow();
  // apCurrentTopViewController: the current window's root controller (a tab
  // bar controller's selected one), then down the chain of presented
  // controllers; nullptr without a window or root.
  static os::ui::ViewControllerPtr apCurrentTopViewController();
};
