// ROZMessage: the platform's toast, a black box (corner radius 5) with white
// bold 16-point text that fades out by itself.
//
// Phases of one toast, each on the clock:
//   shown     the box is added to the superview at once, centred across and
//             at two thirds of the free height; a text wider than the
//             superview minus 40 wraps at that width onto kMaxLines lines
//             at most, the last cut with "…", so a long message leaves the
//             screen it is shown on visible;
//   waiting   0.3 s;
//   fading    alpha to 0 over 2.0 s, touches allowed;
//   removed   the box leaves its superview 2.3 s after the call.
// Toasts neither queue nor replace one another: each call adds its own box.
// A nil text or a nil superview shows nothing; an empty text shows an empty
// box. Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/View.h"

class ROZMessage {
 public:
  static constexpr double kFontSize = 16;
  // Five lines of the bold 16-point font make a box of about 115 points,
  // under a third of a landscape phone's height: the short box of a toast,
  // with the screen around it still in view.
  static constexpr int kMaxLines = 5;
  static constexpr double kFadeDelay = 0.3;
  static constexpr double kFadeDuration = 2.0;

  // The toast in the view; answers the box (nullptr when nothing is shown).
  static os::ui::ViewPtr showMessage(const os::Value& text, const os::ui::ViewPtr& superView);
  // The same in ROZWindowManager's top window.
  static os::ui::ViewPtr showMessage(const os::Value& text);
  // The width the text needs on one line in the regular system font of the
  // size (0 or less: 13) for the height (negative: 0); a nil or empty text is
  // measured as "无". Not rounded.
  static double getWidthWithText(const os::Value& text, double height, double fontSize);

  ROZMessage() = delete;
};
