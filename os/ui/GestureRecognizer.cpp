/*
 * Runs the state machine behind the tap, long press and pan recognisers. Touch callbacks collect
 * touches in the base class, and each subclass judges movement, time and finger count, then calls
 * setState. That asks for permission when a gesture starts, stores the state, tells the observers
 * and finally runs the target actions. Touches stay listed and a finished state stays in place
 * until reset, so reset has to run between gestures before the next one can be recognised.
 */
#include "os/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void GestureRecognizer::addTarget(const void* target, Action action) {
  // An empty function is dropped here, so callActions can call each entry without checking.
  if (action) targets_.push_back({target, std::move(action)});
}

// The raw pointer serves removeTarget as an identity and is not dereferenced. Once the target is
// gone its entry stays in the list but does nothing.
void GestureRecognizer::addTarget(const std::shared_ptr<os::Object>& target, std::string selector) {
  std::weak_ptr<os::Object> weak = target;
  targets_.push_back({target.get(), [weak, selector](GestureRecognizer& g) {
                        auto t = weak.lock();
                        if (!t) return;
                        os::runtime::perform(*t, selector, {Value(g.weak_from_this().lock())});
                      }});
}

void GestureRecognizer::removeTarget(const void* target) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) { return !target || t.target == target; }),
                 targets_.end());
}

// Only a gesture under way is cancelled. The flag is set first, so actions told of the
// cancellation already see the recogniser as disabled.
void GestureRecognizer::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled &&
      (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)) {
    setState(GestureRecognizerState::Cancelled);
  }
}

bool GestureRecognizer::shouldReceiveTouch(Touch& touch) {
  if (!enabled_) return false;
  auto d = delegate_.lock();
  return !d || d->gestureRecognizer_shouldReceiveTouch(*this, touch);
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  // Observers and actions may release the last outside reference; this one keeps the recogniser
  // alive until the call returns.
  auto keep = weak_from_this().lock();
  // Ended and Recognized are the same value, so going straight from Possible to Ended asks for
  // permission too.
  if (state_ == GestureRecognizerState::Possible &&
      (state == GestureRecognizerState::Began || state == GestureRecognizerState::Recognized)) {
    bool allowed = true;
    if (auto d = delegate_.lock()) allowed = d->gestureRecognizerShouldBegin(*this);
    // The view is asked only after the delegate agrees. A delegate or view that no longer exists
    // counts as consent.
    if (allowed) {
      if (auto touched = touchedView_.lock())
        allowed = touched->gestureRecognizerShouldBegin(*this);
    }
    if (!allowed) {
      // Observers hear of the failure but no action runs.
      changeState(GestureRecognizerState::Failed);
      return;
    }
  }
  changeState(state);
  // Setting the same state again still calls the actions, which is how each move of a pan reports
  // Changed.
  if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed ||
      state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled) {
    callActions();
  }
}

void GestureRecognizer::addObserver(const void* observer, const std::string& keyPath,
                                    Observer block) {
  if (!block) return;
  observers_.push_back({observer, keyPath, std::move(block), std::make_shared<bool>(true)});
}

void GestureRecognizer::removeObserver(const void* observer, const std::string& keyPath) {
  for (auto it = observers_.begin(); it != observers_.end();) {
    if (it->observer == observer && (keyPath.empty() || it->keyPath == keyPath)) {
      *it->live = false;
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
}

// Observers are told even when old and new state are equal. Observations of key paths other than
// "state" are stored but not called here.
void GestureRecognizer::changeState(GestureRecognizerState state) {
  GestureRecognizerState old = state_;
  state_ = state;
  if (observers_.empty()) return;
  auto keep = weak_from_this().lock();
  GestureRecognizerChange change{"state", Value(static_cast<long long>(old)),
                                 Value(static_cast<long long>(state))};
  // A copy: observers may add or remove observations while being told.
  auto entries = observers_;
  for (auto& e : entries) {
    // The live flag is shared with the original entry, so an observation removed by an earlier
    // observer in this round is skipped although the copy still holds it.
    if (e.keyPath == "state" && *e.live) e.block(*this, change);
  }
}

void GestureRecognizer::callActions() {
  // A copy, so that an action may add or remove targets without upsetting the loop; such changes
  // take effect from the next round.
  auto targets = targets_;
  for (auto& t : targets) t.action(*this);
}

Point GestureRecognizer::locationInView(const View* view) const {
  // Avoids dividing by zero. Otherwise touches at (10, 10) and (30, 50) give (20, 30).
  if (touches_.empty()) return {};
  Point sum;
  for (auto& t : touches_) {
    Point p = t->locationInView(view);
    sum.x += p.x;
    sum.y += p.y;
  }
  return {sum.x / touches_.size(), sum.y / touches_.size()};
}

void GestureRecognizer::trackBegan(const TouchSet& touches) {
  for (auto& t : touches) {
    // A touch already listed is not added twice, since the subclasses compare the list's size with
    // their finger limits.
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
  }
}

// As a result numberOfTouches counts the touches since the last reset, lifted ones included.
void GestureRecognizer::trackEnded(const TouchSet& touches) {
  // Locations of ended touches stay readable in the actions; they leave at reset.
  (void)touches;
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) { trackBegan(touches); }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) { trackEnded(touches); }
// A gesture under way reports Cancelled to its actions; one that never began fails without calling
// any. Finished states are left as they are.
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Cancelled);
  } else if (state_ == GestureRecognizerState::Possible) {
    changeState(GestureRecognizerState::Failed);
  }
}

void GestureRecognizer::reset() {
  // The touches are cleared after the change, so observers of the return to Possible can still
  // read locations.
  if (state_ != GestureRecognizerState::Possible) changeState(GestureRecognizerState::Possible);
  touches_.clear();
}

// --- tap ------------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesBegan(touches, event);
  if (state() != GestureRecognizerState::Possible) return;
  if (currentTouches().size() > numberOfTouchesRequired) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  // Kept in window coordinates, so the distance stays right even if the view moves under the
  // finger.
  if (!touches.empty()) start_ = touches.front()->windowLocation();
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (state() != GestureRecognizerState::Possible || touches.empty()) return;
  // Straight-line distance from the start: a move of (6, 8) is exactly 10 and still counts as a
  // tap.
  if (distance(touches.front()->windowLocation(), start_) > kAllowableMovement) {
    setState(GestureRecognizerState::Failed);
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesEnded(touches, event);
  if (state() != GestureRecognizerState::Possible) return;
  if (currentTouches().size() < numberOfTouchesRequired) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  ++taps_;
  if (taps_ >= numberOfTapsRequired) setState(GestureRecognizerState::Recognized);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  taps_ = 0;
}

// --- long press -------------------------------------------------------------------------

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesBegan(touches, event);
  if (state() != GestureRecognizerState::Possible || touches.empty()) return;
  start_ = touches.front()->windowLocation();
  // The timer starts only when the finger count matches exactly.
  if (currentTouches().size() != numberOfTouchesRequired) return;
  // Each press, lift, cancellation and reset raises the number, which makes older timers void. A
  // press taking number 5 and lifted after 0.2 s leaves 6, so its timer finds 5 out of date at 0.5
  // s.
  unsigned long gen = ++generation_;
  std::weak_ptr<Object> weak = weak_from_this();
  dispatch::mainQueue()->after(minimumPressDuration, [weak, gen] {
    // The weak pointer was taken from this object, so the static cast to its own class holds.
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (!self || self->generation_ != gen) return;
    if (self->state() == GestureRecognizerState::Possible && self->numberOfTouches() > 0) {
      self->setState(GestureRecognizerState::Began);
    }
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  if (state() == GestureRecognizerState::Possible) {
    if (distance(touches.front()->windowLocation(), start_) > allowableMovement) {
      // Voids the pending timer as well as failing.
      ++generation_;
      setState(GestureRecognizerState::Failed);
    }
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    // Once the press has begun, allowableMovement no longer applies and each move reports Changed.
    setState(GestureRecognizerState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesEnded(touches, event);
  ++generation_;
  if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  } else if (state() == GestureRecognizerState::Possible) {
    // Lifted before the minimum duration had passed.
    setState(GestureRecognizerState::Failed);
  }
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
  ++generation_;
  GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  ++generation_;
}

// --- pan ----------------------------------------------------------------------------------

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesBegan(touches, event);
  if (touches.empty() || state() != GestureRecognizerState::Possible) return;
  if (currentTouches().size() > maximumNumberOfTouches) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  // Both points start at the finger, so the translation is zero until it moves.
  origin_ = current_ = touches.front()->windowLocation();
  velocity_ = {};
  lastTime_ = touches.front()->timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  auto& touch = touches.front();
  Point p = touch->windowLocation();
  double dt = touch->timestamp() - lastTime_;
  // Has to run before current_ is overwritten. Ten points in 0.1 s give 100 points per second;
  // with no time passed, the previous velocity stays.
  if (dt > 0) velocity_ = {(p.x - current_.x) / dt, (p.y - current_.y) / dt};
  lastTime_ = touch->timestamp();
  current_ = p;
  if (state() == GestureRecognizerState::Possible) {
    // Exactly 10 points are enough here. The origin is not moved when the pan begins, so the first
    // translation already includes this distance.
    if (currentTouches().size() >= minimumNumberOfTouches && distance(p, origin_) >= kHysteresis) {
      setState(GestureRecognizerState::Began);
    }
  } else if (state() == GestureRecognizerState::Began ||
             state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesEnded(touches, event);
  if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    // The velocity of the last move is kept until reset, so the action for Ended can still read
    // it.
    setState(GestureRecognizerState::Ended);
  } else if (state() == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  velocity_ = {};
}

// Converts the zero point and the vector's end, then subtracts, so the view's position cancels
// out. For an unscaled view at (100, 50), the vector (20, 0) becomes (-80, -50) minus (-100, -50),
// again (20, 0).
Point PanGestureRecognizer::windowVectorToView(Point v, const View* view) const {
  if (!view) return v;
  auto win = view->window();
  Point a = view->convertPointFromView(Point{0, 0}, win.get());
  Point b = view->convertPointFromView(v, win.get());
  return {b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  return windowVectorToView({current_.x - origin_.x, current_.y - origin_.y}, view);
}

// Moves the origin and leaves the current point alone. With the finger at (50, 80) in an unscaled
// view, a translation of (10, 0) puts the origin at (40, 80).
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  // The inverse of windowVectorToView for the usual (translation-only) case.
  Point unit = windowVectorToView({1, 1}, view);
  // A zero component is replaced by 1 to keep the division defined.
  double sx = unit.x != 0 ? unit.x : 1, sy = unit.y != 0 ? unit.y : 1;
  origin_ = {current_.x - translation.x / sx, current_.y - translation.y / sy};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  return windowVectorToView(velocity_, view);
}

}  // namespace os::ui
