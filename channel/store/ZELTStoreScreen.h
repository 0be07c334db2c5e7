// ZELTStoreScreen: what every store window and pop-up with a dimming cover
// shares: the cover, the show sequence and the two ways to close.
//
// Showing (presentOnKeyWindow), in this order:
//   1. the cover: a plain button without action, black at alpha 0.5;
//   2. the key window (made key and visible first for the store windows);
//   3. the cover takes the key window's bounds;
//   4. a dark blur view (alpha 0.4 unless the screen says otherwise) fills it;
//   5. the cover goes on the key window;
//   6. the screen takes its frame;
//   7. the screen goes on the key window, above the cover.
// The cover swallows every touch outside the screen: a tap there does nothing.
//
// Closing: the close block, when set, runs first and on the queue that
// closes; then the screen stops observing every notification of the default
// centre, and cover and screen leave their superviews: at once
// (closeImmediately, from the main queue) or in a later main-queue step
// (closeDeferred, from any queue; the screen is kept alive until then).
#pragma once

#include <functional>
#include <memory>

#include "os/ui/Button.h"
#include "os/ui/View.h"

class ZELTStoreScreen : public os::ui::View {
 public:
  // Alpha of the blur view inside the cover.
  static constexpr double kCoverBlurAlpha = 0.4;

  ZELTStoreScreen();

  // The dimming cover, made by presentOnKeyWindow (nullptr before).
  const std::shared_ptr<os::ui::Button>& coverView() const { return coverView_; }

 protected:
  enum class KeyWindowUse { AsItIs, MakeKeyAndVisible };
  // Steps 1 to 7 above. False (and nothing shown) without a key window.
  // Main queue.
  bool presentOnKeyWindow(const os::ui::Rect& frame, KeyWindowUse use = KeyWindowUse::AsItIs,
                          double blurAlpha = kCoverBlurAlpha);
  // The close block (may be empty).
  void setScreenCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  // Runs the close block, then removes at once. Main queue.
  void closeImmediately();
  // Runs the close block here, then removes on the main queue. Any queue.
  void closeDeferred();
  // The removal without the block. Main queue.
  void removeScreen();

 private:
  std::shared_ptr<os::ui::Button> coverView_;
  std::function<void()> closeBlock_;
};
