// ROZWindowManager: the window the platform puts its overlays on (the
// floating button, the anti-addiction stop view, toasts without a view of
// their own, the user centre's presenting controller).
//
// hasBottomInset: the check the platform's screens lay out by: a system of
// 11 or later whose key window has a bottom safe-area inset (a phone with a
// home indicator).
//
// topWindow: the key window when it covers the main screen, is shown and is
// opaque (one log line "keyWindow = %@"); else the front-most window that
// is shown, opaque and screen-sized; else the key window (nullptr when the
// application has none). Main queue only.
#pragma once

#include <memory>

#include "os/ui/Window.h"

class ROZWindowManager {
 public:
  static std::shared_ptr<os::ui::Window> topWindow();
  static bool hasBottomInset();

  ROZWindowManager() = delete;
};
