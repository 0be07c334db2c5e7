/*
 * Moves content by changing the view's bounds origin, whether a finger, a clock step or code asks
 * for it; drags, movements and setters meet in applyContentOffset, which tells observers, the
 * subclass hook and the delegate in that order. The pan recogniser drives handlePan, and a release
 * goes through endDragging, which may hand over to startMovement and then a chain of stepMovement
 * calls on the main queue. movementGeneration_ ties that chain together: a step scheduled under an
 * older number does nothing. Callbacks may move the content again, so the code checks the
 * generation or flags after them.
 */
#include "os/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"

namespace os::ui {

namespace {
constexpr double kStep = 1.0 / 60;
constexpr double kAnimatedScrollDuration = 0.3;

// Cubic curve, fast at first and slow at the end: half the time (0.5) gives 0.875 of the way.
double easeOut(double t) {
  t = std::clamp(t, 0.0, 1.0);
  double u = 1 - t;
  return 1 - u * u * u;
}
}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addTarget(
      this, [this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
  // The recogniser is attached once the view is owned (addGestureRecognizer
  // needs the shared owner): on first use, on moving, on layout.
}

ScrollView::~ScrollView() { ++movementGeneration_; }

// --- observers -----------------------------------------------------------------------

Value ScrollView::toValue(EdgeInsets i) { return Value::array({i.top, i.left, i.bottom, i.right}); }

// A value without exactly four entries gives default insets.
EdgeInsets ScrollView::insetsFromValue(const Value& v) {
  EdgeInsets i;
  if (v.count() == 4) {
    i.top = v[0].doubleValue();
    i.left = v[1].doubleValue();
    i.bottom = v[2].doubleValue();
    i.right = v[3].doubleValue();
  }
  return i;
}

void ScrollView::addObserver(const void* observer, const std::string& keyPath, Observer block) {
  if (!block) return;
  observers_.push_back({observer, keyPath, std::move(block), std::make_shared<bool>(true)});
}

void ScrollView::removeObserver(const void* observer, const std::string& keyPath) {
  for (auto it = observers_.begin(); it != observers_.end();) {
    // Clearing the shared flag also reaches the copies a running notifyObservers() is walking, so
    // a removed observer is not called later in the same round.
    if (it->observer == observer && (keyPath.empty() || it->keyPath == keyPath)) {
      *it->live = false;
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
}

void ScrollView::notifyObservers(const std::string& keyPath, const Value& oldValue,
                                 const Value& newValue) {
  if (observers_.empty()) return;
  // Holds the view through the callbacks, in case one of them drops the last other reference.
  auto keep = weak_from_this().lock();
  ScrollViewChange change{keyPath, oldValue, newValue};
  // A copy: observers may add or remove observations while being told.
  auto entries = observers_;
  // An observation added by a callback is not in the copy and hears from the next change on.
  for (auto& e : entries) {
    if (e.keyPath == keyPath && *e.live) e.block(*this, change);
  }
}

// --- content ---------------------------------------------------------------------------

void ScrollView::setContentSize(Size size) {
  Size old = contentSize_;
  contentSize_ = size;
  notifyObservers("contentSize", os::ui::toValue(old), os::ui::toValue(size));
}

void ScrollView::applyContentOffset(Point offset) {
  Rect b = bounds();
  Point old = b.origin;
  b.origin = offset;
  View::setBounds(b);
  // A moved offset is a moved bounds origin: the view lays out again, so
  // subclasses that tile their content do it in layoutSubviews.
  if (!(old == offset)) setNeedsLayout();
  // Runs even when the offset is the same, since observers hear every set; only the layout mark
  // depends on a real change.
  notifyObservers("contentOffset", os::ui::toValue(old), os::ui::toValue(offset));
  contentOffsetDidChange();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset) {
  stopMovement();
  // Set by code while a finger drags: the drag goes on from the new offset.
  if (dragging_) {
    Point old = contentOffset();
    // Shifts the drag's base by the same jump. A drag from 100 that has reached 130 and is set to
    // 200 gets the base 170, so one more point of finger travel gives 201.
    dragStartOffset_.x += offset.x - old.x;
    dragStartOffset_.y += offset.y - old.y;
  }
  applyContentOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  // Also ends a running deceleration's flag, which startMovement() leaves alone.
  stopMovement();
  startMovement(offset, kAnimatedScrollDuration, false);
}

void ScrollView::setContentInset(EdgeInsets inset) {
  EdgeInsets old = contentInset_;
  contentInset_ = inset;
  // Observers hear the new inset before the offset is adapted to it.
  notifyObservers("contentInset", toValue(old), toValue(inset));
  updateAdjustedInset();
}

void ScrollView::setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b) {
  adjustmentBehavior_ = b;
  updateAdjustedInset();
}

EdgeInsets ScrollView::adjustedContentInset() const {
  EdgeInsets r = contentInset_;
  if (adjustmentBehavior_ == ScrollViewContentInsetAdjustmentBehavior::Never) return r;
  EdgeInsets safe = safeAreaInsets();
  bool vertical = true, horizontal = true;
  switch (adjustmentBehavior_) {
    case ScrollViewContentInsetAdjustmentBehavior::Automatic:
      // Automatic takes the top and bottom safe area in every case, but left and right only when
      // the content scrolls sideways.
      horizontal = scrollsHorizontally();
      break;
    case ScrollViewContentInsetAdjustmentBehavior::ScrollableAxes:
      vertical = scrollsVertically();
      horizontal = scrollsHorizontally();
      break;
    default:
      break;
  }
  if (vertical) {
    r.top += safe.top;
    r.bottom += safe.bottom;
  }
  if (horizontal) {
    r.left += safe.left;
    r.right += safe.right;
  }
  return r;
}

void ScrollView::updateAdjustedInset() {
  EdgeInsets now = adjustedContentInset();
  if (!adjustedKnown_) {
    // Content that has not moved yet starts below the top inset.
    adjustedKnown_ = true;
    lastAdjusted_ = now;
    // An offset other than 0 was chosen by someone and is kept. This first pass does not report an
    // inset change to the delegate.
    if (contentOffset().y == 0 && now.top != 0) applyContentOffset({contentOffset().x, -now.top});
    return;
  }
  if (now == lastAdjusted_) return;
  EdgeInsets old = lastAdjusted_;
  // Stored before the offset moves, so a callback that leads back here with the same insets
  // returns early.
  lastAdjusted_ = now;
  // Content resting at the top edge stays at the (new) top edge.
  if (!dragging_ && !movement_.active && contentOffset().y == -old.top) {
    applyContentOffset({contentOffset().x, -now.top});
  }
  if (auto d = delegate()) d->scrollViewDidChangeAdjustedContentInset(*this);
}

Point ScrollView::minimumContentOffset() const {
  EdgeInsets i = adjustedContentInset();
  return {-i.left, -i.top};
}

Point ScrollView::maximumContentOffset() const {
  EdgeInsets i = adjustedContentInset();
  Size b = bounds().size;
  Point min = minimumContentOffset();
  // Content 1000 high in a view of 400 with a bottom inset of 34 ends at 634. Content shorter than
  // the view gets the minimum, which also keeps low <= high as std::clamp requires.
  return {std::max(min.x, contentSize_.width + i.right - b.width),
          std::max(min.y, contentSize_.height + i.bottom - b.height)};
}

Point ScrollView::clampOffset(Point p) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::scrollsVertically() const {
  // Uses the plain inset, not the adjusted one: adjustedContentInset() calls this method and would
  // recurse.
  EdgeInsets i = contentInset_;
  return alwaysBounceVertical_ || contentSize_.height + i.top + i.bottom > bounds().size.height;
}

bool ScrollView::scrollsHorizontally() const {
  EdgeInsets i = contentInset_;
  return alwaysBounceHorizontal_ || contentSize_.width + i.left + i.right > bounds().size.width;
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Point o = contentOffset();
  Size s = bounds().size;
  Point target = o;
  // The far edge is handled first and the near edge last, so a rectangle larger than the view
  // shows its top left part. In a view 400 high at offset 0, a rectangle from y 500 to 560 asks
  // for offset 160.
  if (graphics::maxX(rect) > o.x + s.width) target.x = graphics::maxX(rect) - s.width;
  if (rect.origin.x < target.x) target.x = rect.origin.x;
  if (graphics::maxY(rect) > o.y + s.height) target.y = graphics::maxY(rect) - s.height;
  if (rect.origin.y < target.y) target.y = rect.origin.y;
  target = clampOffset(target);
  if (target == o) return;
  setContentOffset(target, animated);
}

bool ScrollView::scrollToTopFromStatusBar() {
  if (!scrollsToTop_) return false;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return false;
  stopMovement();
  startMovement({contentOffset().x, minimumContentOffset().y}, kAnimatedScrollDuration, false);
  // Has to follow startMovement(), which resets the whole movement.
  movement_.toTop = true;
  return true;
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

// --- movements on the clock -----------------------------------------------------------

void ScrollView::startMovement(Point rawTarget, double duration, bool deceleration) {
  movement_ = Movement{};
  movement_.active = true;
  movement_.deceleration = deceleration;
  movement_.start = contentOffset();
  movement_.rawTarget = rawTarget;
  movement_.startTime = dispatch::mediaTime();
  movement_.duration = duration;
  // The new number makes steps still waiting from an earlier movement stale.
  unsigned long generation = ++movementGeneration_;
  std::weak_ptr<Object> weak = weak_from_this();
  // A waiting step holds only a weak pointer, so it does not keep the view alive, and it uses the
  // view only once the lock succeeds.
  dispatch::mainQueue()->after(kStep, [weak, this, generation] {
    if (auto keep = weak.lock()) stepMovement(generation);
  });
}

void ScrollView::stepMovement(unsigned long generation) {
  if (generation != movementGeneration_ || !movement_.active) return;
  // Progress comes from the clock, not from counting steps, so a late step jumps ahead instead of
  // lengthening the movement. A duration of 0 ends at the first step.
  double t = movement_.duration > 0
                 ? (dispatch::mediaTime() - movement_.startTime) / movement_.duration
                 : 1.0;
  // Decelerations settle inside the edges as they are now.
  Point target = movement_.deceleration ? clampOffset(movement_.rawTarget) : movement_.rawTarget;
  // The tolerance lets a step that falls short of the end only by rounding count as the last one.
  if (t >= 1.0 - 1e-9) {
    // Closed and copied before the callbacks, because one of them may start a new movement that
    // overwrites movement_.
    movement_.active = false;
    bool deceleration = movement_.deceleration, toTop = movement_.toTop;
    if (contentOffset() != target) applyContentOffset(target);
    if (generation != movementGeneration_) return;  // moved again by a callback
    auto d = delegate();
    if (deceleration) {
      decelerating_ = false;
      if (d) d->scrollViewDidEndDecelerating(*this);
    } else {
      if (d) d->scrollViewDidEndScrollingAnimation(*this);
      if (toTop && d) d->scrollViewDidScrollToTop(*this);
    }
    return;
  }
  double f = easeOut(t);
  Point s = movement_.start;
  // Interpolates from the start point, not from the last offset: from 0 to 100 at half time gives
  // 87.5. A target shifted by a changed edge is therefore followed from this step on.
  applyContentOffset({s.x + (target.x - s.x) * f, s.y + (target.y - s.y) * f});
  if (generation != movementGeneration_) return;
  std::weak_ptr<Object> weak = weak_from_this();
  dispatch::mainQueue()->after(kStep, [weak, this, generation] {
    if (auto keep = weak.lock()) stepMovement(generation);
  });
}

// Ends a movement silently: the delegate gets no end message for one that is cut short.
void ScrollView::stopMovement() {
  ++movementGeneration_;
  movement_.active = false;
  decelerating_ = false;
}

// --- dragging --------------------------------------------------------------------------

// A scroll view keeps the touches that reach it: they do not go on up the
// responder chain (its controller does not see them).
void ScrollView::touchesBegan(const TouchSet&, const Event*) { tracking_ = true; }

void ScrollView::touchesMoved(const TouchSet&, const Event*) {}

void ScrollView::touchesEnded(const TouchSet&, const Event*) { tracking_ = false; }

// During a drag the finger still counts as tracking; endDragging() clears the flag later.
void ScrollView::touchesCancelled(const TouchSet&, const Event*) { tracking_ = dragging_; }

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  // Keeps the view alive while delegate and observers are called.
  auto keep = weak_from_this().lock();
  switch (pan.state()) {
    case GestureRecognizerState::Began: {
      // A finger stops whatever was moving the content.
      stopMovement();
      tracking_ = true;
      dragging_ = true;
      dragStartOffset_ = contentOffset();
      // The recogniser may already report some travel when it begins; it is subtracted later so
      // that the content does not jump.
      dragStartTranslation_ = pan.translationInView(this);
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      if (keyboardDismissMode_ != ScrollViewKeyboardDismissMode::None) {
        if (auto responder = Responder::currentFirstResponder()) responder->resignFirstResponder();
      }
      break;
    }
    case GestureRecognizerState::Changed: {
      if (!dragging_) break;
      Point t = pan.translationInView(this);
      Point p = dragStartOffset_;
      // The offset runs against the finger and is worked out from the drag's start each time.
      // Without bouncing, a finger that went 50 points past the edge must come back 50 before the
      // content moves again.
      if (scrollsHorizontally()) p.x = dragStartOffset_.x - (t.x - dragStartTranslation_.x);
      if (scrollsVertically()) p.y = dragStartOffset_.y - (t.y - dragStartTranslation_.y);
      if (!bounces_) p = clampOffset(p);
      if (p != contentOffset()) applyContentOffset(p);
      break;
    }
    case GestureRecognizerState::Ended: {
      if (!dragging_) break;
      Point v = pan.velocityInView(this);
      // Turns the finger's velocity into the content's: a finger moving up makes the offset grow.
      endDragging({-v.x, -v.y});
      break;
    }
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed:
      // Zero velocity still lets the content return from past an edge or settle on a page.
      if (dragging_) endDragging({0, 0});
      break;
    default:
      break;
  }
}

// Turns a release into a resting place: it picks a target, lets the delegate change it, reports
// the end of the drag and starts a deceleration when the content still has to move. An axis that
// does not scroll loses its velocity first.
void ScrollView::endDragging(Point velocityPerSecond) {
  if (!scrollsHorizontally()) velocityPerSecond.x = 0;
  if (!scrollsVertically()) velocityPerSecond.y = 0;
  Point velocity{velocityPerSecond.x / 1000, velocityPerSecond.y / 1000};
  Point o = contentOffset();
  Point target;
  if (pagingEnabled_) {
    Size page = bounds().size;
    auto settle = [](double offset, double v, double pageLength, double start) {
      if (pageLength <= 0) return offset;
      // Nearest page, but a flick faster than 0.1 moves at least one page on from where the drag
      // began. With pages of 320 and a start at 320, a release at 400 with velocity 0.5 gives page
      // 2, offset 640; a slow release there goes back to 320.
      double index = std::round(offset / pageLength);
      double startIndex = std::round(start / pageLength);
      if (v > 0.1) index = std::max(index, startIndex + 1);
      if (v < -0.1) index = std::min(index, startIndex - 1);
      return index * pageLength;
    };
    target = {settle(o.x, velocity.x, page.width, dragStartOffset_.x),
              settle(o.y, velocity.y, page.height, dragStartOffset_.y)};
    target = clampOffset(target);
  }
  // Unless the delegate picks a target, the content settles at the edge
  // nearest to where it would glide, as the edges are when it gets there.
  Point projected = target;
  if (!pagingEnabled_) {
    // Sum of the travel when the velocity shrinks by the rate each millisecond: 0.998 gives 499,
    // so 1 point per millisecond glides 499 points.
    double k = decelerationRate_ / (1 - decelerationRate_);
    projected = {o.x + velocity.x * k, o.y + velocity.y * k};
    target = clampOffset(projected);
  }
  Point offered = target;
  auto d = delegate();
  if (d) d->scrollViewWillEndDragging(*this, velocity, &target);
  // An untouched target is passed on unclamped, so stepMovement() can clamp it to the edges of
  // each moment; a target picked by the delegate replaces the projection.
  Point rawTarget = target == offered ? projected : target;
  // Cleared before the delegate is told, so an offset it sets now is no longer treated as part of
  // the drag.
  dragging_ = false;
  tracking_ = false;
  Point settled = clampOffset(target);
  bool willDecelerate = settled != o || clampOffset(o) != o;
  if (d) d->scrollViewDidEndDragging(*this, willDecelerate);
  // An active movement here was started by the delegate in the call above and takes precedence.
  if (!willDecelerate || movement_.active) return;
  double distance = std::hypot(settled.x - o.x, settled.y - o.y);
  // 1000 points take 0.8 s; from 2400 points on the limit of 1.5 s holds.
  double duration = std::clamp(0.3 + distance / 2000, 0.3, 1.5);
  // Set before the call because stopMovement(), reached when the delegate sets an offset, clears
  // it; the test below reads that as a signal.
  decelerating_ = true;
  if (d) d->scrollViewWillBeginDecelerating(*this);
  if (!decelerating_) return;  // the delegate moved the content itself
  startMovement(rawTarget, duration, true);
  decelerating_ = true;
}

// --- layout ----------------------------------------------------------------------------

void ScrollView::attachPan() const {
  // Does nothing when already attached or while no shared pointer owns the view, as in the
  // constructor; the later hooks try again.
  if (pan_->view().get() == this || weak_from_this().expired()) return;
  const_cast<ScrollView*>(this)->addGestureRecognizer(pan_);
}

const std::shared_ptr<PanGestureRecognizer>& ScrollView::panGestureRecognizer() const {
  attachPan();
  return pan_;
}

void ScrollView::didMoveToSuperview() { attachPan(); }

void ScrollView::didMoveToWindow() {
  attachPan();
  updateAdjustedInset();
}

// Picks up inset changes that no setter reported, such as a new content size that makes the view
// scroll sideways. An override that skips this loses that update. If the offset moves here, the
// next pass finds equal insets and stops.
void ScrollView::layoutSubviews() {
  attachPan();
  updateAdjustedInset();
}

}  // namespace os::ui
