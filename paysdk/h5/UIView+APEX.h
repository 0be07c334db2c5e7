// UIView(APEX): a loading overlay on the SDK's current window
// (UIViewControllerAPEX::apCurrentWindow): a clear cover over the window and
// an APayLoadView badge centred above it. The two views belong to the window
// they were first shown on and are reused by later shows there; a badge
// already on screen is left alone. Both operations are queued on the main
// queue and may be called from any thread.
//
// APayLoadView's own showLoading / dismissLoading (the process-wide slots)
// are a different overlay; these act for every other view class.
#pragma once

#include <memory>

#include "os/ui/View.h"
#include "os/ui/Window.h"

struct UIViewAPEX {
  static void showLoading();
  static void dismissLoading();
  // The overlay associated with a window (main queue): nullptr before the
  // first show there.
  static os::ui::ViewPtr loadingViewOfWindow(const std::shared_ptr<os::ui::Window>& window);
  static os::ui::ViewPtr coverViewOfWindow(const std::shared_ptr<os::ui::Window>& window);
};
