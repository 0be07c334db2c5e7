// Keyboard: the stand-in for the on-screen keyboard. It shows nothing; it
// keeps its frame and posts the platform's notifications on the default
// centre when a text input becomes the first responder (show), stops being
// it with no other text input taking over (hide), or reloads its input
// views (show again, with the new height). The user info holds the begin
// and end frames (screen coordinates, os::Value rectangles [x, y, w, h]),
// the animation duration and curve; the did-notifications follow the
// will-notifications after the duration on the clock.
//
// The system keyboard's height comes from the device profile; a custom
// input view's is its own frame height.
#pragma once

#include <memory>

#include "os/base/NoDestructor.h"
#include "os/ui/Types.h"
#include "os/ui/View.h"

namespace os::ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* kKeyboardIsLocalUserInfoKey = "UIKeyboardIsLocalUserInfoKey";

class Keyboard {
 public:
  static Keyboard& sharedInstance();

  static constexpr double kAnimationDuration = 0.25;
  static constexpr int kAnimationCurve = 7;

  bool isVisible() const { return visible_; }
  // The keyboard's frame on the screen (below the screen when hidden).
  Rect frame() const { return frame_; }
  // The height of the system keyboard (device profile).
  static double systemKeyboardHeight();

  // --- used by text inputs ----------------------------------------------------------------
  // Shows the keyboard for an input (its input view, or the system keyboard).
  void show(const ViewPtr& inputView);
  void hide();
  // While alive, a text input taking the first responder over from another:
  // the resigning one's hide is held back, and dropped when the new one shows.
  class Handover {
   public:
    Handover();
    ~Handover();
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
  };
  bool inHandover() const { return handoverDepth_ > 0; }
  // Resigning during a handover: the hide waits for the handover's end.
  void hideUnlessHandedOver();

  // Hidden again, without notifications (between tests).
  void reset();

 private:
  friend class os::NoDestructor<Keyboard>;
  Keyboard();
  void post(bool showing, Rect begin, Rect end);
  bool visible_ = false;
  Rect frame_;
  int handoverDepth_ = 0;
  bool hidePending_ = false;
  bool shownDuringHandover_ = false;
};

}  // namespace os::ui
