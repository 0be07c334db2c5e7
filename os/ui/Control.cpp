/*
 * Turns touches into control state and control events, and hands the events to registered actions.
 * touchesBegan starts a touch, touchesMoved follows it, and touchesEnded or touchesCancelled
 * finishes it; they share touchActive_, touchInside_ and tracking_, and moves or ends without an
 * active touch are ignored. Each handler updates the highlight and calls the tracking hook before
 * sending events. Both forms of addTarget store their action in entries_, which
 * sendActionsForControlEvents goes through in order of adding.
 */
#include "os/ui/Control.h"

#include <algorithm>

#include "os/runtime/KeyValueCoding.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Touch.h"

namespace os::ui {

Control::Control(const Rect& frame) : View(frame) {}

// Here target is just a key for removal and lookup and is never dereferenced. Each call adds an
// entry, so adding the same action twice makes it run twice.
void Control::addTarget(const void* target, Action action, ControlEvents events) {
  if (!action || events == 0) return;
  entries_.push_back({target, "", std::move(action), events});
}

void Control::addTarget(const std::shared_ptr<os::Object>& target, std::string selector,
                        ControlEvents events) {
  if (selector.empty() || events == 0) return;
  // The platform keeps one entry per target and selector; adding again adds events.
  for (auto& e : entries_) {
    if (e.target == target.get() && e.selector == selector) {
      e.events |= events;
      return;
    }
  }
  // The weak pointer keeps the control from owning its target. Since an expired pointer and a null
  // one both lock to null, hasTarget tells them apart: a target that has died gets nothing, while
  // a null target sends the action up the responder chain.
  std::weak_ptr<os::Object> weak = target;
  bool hasTarget = static_cast<bool>(target);
  Action action = [weak, hasTarget, selector](Control& sender, const Event*) {
    Value senderValue(sender.weak_from_this().lock());
    if (hasTarget) {
      if (auto t = weak.lock()) os::runtime::perform(*t, selector, {senderValue});
      return;
    }
    // Up the responder chain from the first responder, else from the sender.
    std::shared_ptr<Responder> r = Responder::currentFirstResponder();
    if (!r) r = std::static_pointer_cast<Responder>(sender.weak_from_this().lock());
    // The first responder that implements the selector gets the action and the search ends; if
    // none does, the action is dropped.
    for (; r; r = r->nextResponder()) {
      if (os::runtime::respondsToSelector(*r, selector)) {
        os::runtime::perform(*r, selector, {senderValue});
        return;
      }
    }
  };
  // The action captured its own copy of the selector, so the string can be moved into the entry.
  entries_.push_back({target.get(), std::move(selector), std::move(action), events});
}

// A null target matches every entry. Just the given events are cleared: an entry for touch down
// and touch up inside survives the removal of touch down, and goes once no events are left.
void Control::removeTarget(const void* target, ControlEvents events) {
  for (auto& e : entries_) {
    if (!target || e.target == target) e.events &= ~events;
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.events == 0; }),
                 entries_.end());
}

// Each target is listed once, in order of first adding; null stands in the list for entries added
// without a target.
std::vector<const void*> Control::allTargets() const {
  std::vector<const void*> out;
  for (auto& e : entries_) {
    if (std::find(out.begin(), out.end(), e.target) == out.end()) out.push_back(e.target);
  }
  return out;
}

ControlEvents Control::allControlEvents() const {
  ControlEvents all = 0;
  for (auto& e : entries_) all |= e.events;
  return all;
}

std::vector<std::string> Control::actionsForTarget(const void* target, ControlEvents event) const {
  std::vector<std::string> out;
  for (auto& e : entries_) {
    if (e.target == target && (e.events & event) && !e.selector.empty()) out.push_back(e.selector);
  }
  return out;
}

void Control::sendActionsForControlEvents(ControlEvents events, const Event* event) {
  // An action may release the last outside owner of the control, so this reference keeps it alive
  // until the loop ends. It is null if no shared_ptr owns the control.
  auto keep = weak_from_this().lock();
  // Looping over a copy lets actions add or remove targets. Such changes count from the next send,
  // so an entry removed midway still runs in this one.
  auto entries = entries_;
  for (auto& e : entries) {
    // An entry that matches several of the sent events runs once, for example one registered for
    // both touch down and touch down repeat.
    if (e.events & events) e.action(*this, event);
  }
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The field is cleared directly, not through setHighlighted, so that disabling calls
  // stateDidChange once.
  if (!enabled) highlighted_ = false;
  stateDidChange();
  setNeedsLayout();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateDidChange();
  setNeedsLayout();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateDidChange();
  setNeedsLayout();
}

ControlState Control::state() const {
  ControlState s = kControlStateNormal;
  if (highlighted_) s |= kControlStateHighlighted;
  if (!enabled_) s |= kControlStateDisabled;
  if (selected_) s |= kControlStateSelected;
  return s;
}

bool Control::beginTrackingWithTouch(Touch&, const Event*) { return true; }
bool Control::continueTrackingWithTouch(Touch&, const Event*) { return true; }
void Control::endTrackingWithTouch(Touch*, const Event*) {}
void Control::cancelTrackingWithEvent(const Event*) {}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
  if (touches.empty() || !enabled_) return;
  auto keep = weak_from_this().lock();
  Touch& touch = *touches.front();
  touchActive_ = true;
  touchInside_ = true;
  // Returning false from this hook turns off the later tracking hooks, but the highlight and the
  // control events carry on.
  tracking_ = beginTrackingWithTouch(touch, event);
  setHighlighted(true);
  ControlEvents events = kControlEventTouchDown;
  if (touch.tapCount() > 1) events |= kControlEventTouchDownRepeat;
  sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
  if (touches.empty() || !touchActive_) return;
  auto keep = weak_from_this().lock();
  Touch& touch = *touches.front();
  bool inside = pointInside(touch.locationInView(this), event);
  // The old value is saved before it is overwritten, so that crossing the edge can be noticed.
  // Moving back in then sends drag inside and drag enter together in one call.
  bool wasInside = touchInside_;
  touchInside_ = inside;
  if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
  setHighlighted(inside);
  ControlEvents events = inside ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
  if (inside != wasInside)
    events |= inside ? kControlEventTouchDragEnter : kControlEventTouchDragExit;
  sendActionsForControlEvents(events, event);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
  if (touches.empty() || !touchActive_) return;
  auto keep = weak_from_this().lock();
  Touch& touch = *touches.front();
  // Cleared before the hooks and actions run, so a touchesCancelled call made from one of them
  // returns at once.
  touchActive_ = false;
  touchInside_ = pointInside(touch.locationInView(this), event);
  setHighlighted(false);
  if (tracking_) endTrackingWithTouch(&touch, event);
  tracking_ = false;
  // The control may have been disabled during the touch or by the hook above. The highlight and
  // tracking are finished by now, but no touch up event is sent.
  if (!enabled_) return;
  sendActionsForControlEvents(
      touchInside_ ? kControlEventTouchUpInside : kControlEventTouchUpOutside, event);
}

void Control::touchesCancelled(const TouchSet&, const Event* event) {
  if (!touchActive_) return;
  auto keep = weak_from_this().lock();
  touchActive_ = false;
  setHighlighted(false);
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  sendActionsForControlEvents(kControlEventTouchCancel, event);
}

ViewPtr Control::hitTest(Point p, const Event* event) {
  // A disabled control is never the hit, and neither are its subviews, since the base search is
  // skipped.
  if (!enabled_) return nullptr;
  return View::hitTest(p, event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // A single tap on the control belongs to the control, not to a tap
  // recogniser of a view around it.
  if (auto tap = dynamic_cast<TapGestureRecognizer*>(&recognizer)) {
    // Recognisers needing more taps or touches, and those attached to the control itself, are left
    // to the base class. So is a single tap when the control has no entries.
    if (tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1 &&
        tap->view().get() != this && !entries_.empty()) {
      return false;
    }
  }
  return View::gestureRecognizerShouldBegin(recognizer);
}

}  // namespace os::ui
