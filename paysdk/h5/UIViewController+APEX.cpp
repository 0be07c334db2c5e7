/*
 * Finds the window to draw on and walks from its root to the topmost presented controller.
 */
#include "os/ui/Presentation.h"
#include "os/ui/TabBarController.h"
#include "paysdk/MMPTools.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/UIViewController+APEX.h"

std::shared_ptr<os::ui::Window> UIViewControllerAPEX::apCurrentWindow() {
  if (auto target = VedizeSDK::defaultService()->targetWindow()) return target;
  return MMPTools::keyWindow();
}

os::ui::ViewControllerPtr UIViewControllerAPEX::apCurrentTopViewController() {
  auto window = apCurrentWindow();
  if (!window) return nullptr;
  os::ui::ViewControllerPtr top = window->rootViewController();
  // Only a tab bar controller at the root is replaced by its selected child; without a selection
  // the result is nullptr.
  if (auto tabs = std::dynamic_pointer_cast<os::ui::TabBarController>(top)) {
    top = tabs->selectedViewController();
  }
  // Each pass goes one presentation deeper and ends when neither the controller nor an ancestor
  // presents anything.
  while (top) {
    // As on the platform, a child answers what its container presents.
    os::ui::ViewControllerPtr presented;
    for (auto c = top; c && !presented; c = c->parentViewController()) {
      presented = os::ui::presentedViewController(*c);
    }
    if (!presented) break;
    top = presented;
  }
  return top;
}
