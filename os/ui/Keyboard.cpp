/*
 * Keeps one shared record of the keyboard's visibility and frame, and turns changes to it into
 * notifications. show and hide store the new state before they post, so an observer that asks the
 * shared instance sees the end state. A Handover brackets a change of first responder: while one
 * is alive, hideUnlessHandedOver just notes the hide, and the outermost destructor carries it out
 * or drops it.
 */
#include "os/ui/Keyboard.h"

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/DeviceMetrics.h"
#include "os/ui/Screen.h"

namespace os::ui {

Keyboard& Keyboard::sharedInstance() {
  static os::NoDestructor<Keyboard> keyboard;
  return *keyboard;
}

Keyboard::Keyboard() { reset(); }

double Keyboard::systemKeyboardHeight() { return detail::deviceMetrics().keyboardHeight; }

void Keyboard::reset() {
  Rect screen = Screen::mainScreen().bounds();
  visible_ = false;
  frame_ = Rect(0, graphics::maxY(screen), screen.size.width, systemKeyboardHeight());
  handoverDepth_ = 0;
  hidePending_ = false;
  shownDuringHandover_ = false;
}

void Keyboard::post(bool showing, Rect begin, Rect end) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  Value info = Value::dict({
      {kKeyboardFrameBeginUserInfoKey, toValue(begin)},
      {kKeyboardFrameEndUserInfoKey, toValue(end)},
      {kKeyboardAnimationDurationUserInfoKey, Value(kAnimationDuration)},
      {kKeyboardAnimationCurveUserInfoKey, Value(kAnimationCurve)},
      {kKeyboardIsLocalUserInfoKey, Value(true)},
  });
  center.post(kKeyboardWillChangeFrameNotification, Value(), info);
  center.post(showing ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, Value(),
              info);
  // The closure holds its own copy of the user info, so the did-pair reports these frames even if
  // the keyboard has moved by then.
  dispatch::mainQueue()->after(kAnimationDuration, [showing, info] {
    auto& c = foundation::NotificationCenter::defaultCenter();
    c.post(kKeyboardDidChangeFrameNotification, Value(), info);
    c.post(showing ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, Value(), info);
  });
}

void Keyboard::show(const ViewPtr& inputView) {
  Rect screen = Screen::mainScreen().bounds();
  double h = inputView ? inputView->frame().size.height : systemKeyboardHeight();
  // A hidden keyboard starts at the bottom edge with its new height: on a screen 800 high with h =
  // 300, y goes from 800 to 500. A visible one starts from its current frame.
  Rect begin = visible_ ? frame_ : Rect(0, graphics::maxY(screen), screen.size.width, h);
  Rect end(0, graphics::maxY(screen) - h, screen.size.width, h);
  visible_ = true;
  frame_ = end;
  hidePending_ = false;
  if (handoverDepth_ > 0) shownDuringHandover_ = true;
  post(true, begin, end);
}

void Keyboard::hide() {
  // A direct hide also settles one held back earlier, even when the keyboard is already down.
  hidePending_ = false;
  if (!visible_) return;
  Rect screen = Screen::mainScreen().bounds();
  Rect begin = frame_;
  Rect end(0, graphics::maxY(screen), begin.size.width, begin.size.height);
  visible_ = false;
  frame_ = end;
  post(false, begin, end);
}

void Keyboard::hideUnlessHandedOver() {
  if (handoverDepth_ > 0) {
    hidePending_ = true;
  } else {
    hide();
  }
}

Keyboard::Handover::Handover() {
  auto& k = sharedInstance();
  if (k.handoverDepth_++ == 0) k.shownDuringHandover_ = false;
}

Keyboard::Handover::~Handover() {
  auto& k = sharedInstance();
  // Nested handovers leave the decision to the outermost one.
  if (--k.handoverDepth_ > 0) return;
  // Nothing took the keyboard over: the resigned input's hide goes ahead.
  if (k.hidePending_ && !k.shownDuringHandover_) k.hide();
  k.hidePending_ = false;
}

}  // namespace os::ui
