/*
 * Chooses the window for overlays by testing the key window first and then the others from front
 * to back, and answers whether the key window has a bottom inset.
 */
#include "platform/ui/ROZWindowManager.h"

#include "os/base/Log.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"

namespace {

// The bounds must equal the screen's exactly, so a window even one point smaller does not count.
bool coversScreen(const os::ui::Window& window) {
  return !window.isHidden() && window.isOpaque() &&
         window.bounds() == os::ui::Screen::mainScreen().bounds();
}

}  // namespace

std::shared_ptr<os::ui::Window> ROZWindowManager::topWindow() {
  auto& application = os::ui::Application::sharedInstance();
  auto key = application.keyWindow();
  if (key && coversScreen(*key)) {
    os::log("keyWindow = %@", os::Value(key));
    return key;
  }
  auto windows = application.windows();
  // Windows are listed from back to front, so the reverse walk meets the front-most first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (*it && coversScreen(**it)) return *it;
  }
  return key;
}

bool ROZWindowManager::hasBottomInset() {
  auto key = os::ui::Application::sharedInstance().keyWindow();
  return os::ui::systemVersionAtLeast("11.0") && key && key->safeAreaInsets().bottom > 0;
}
