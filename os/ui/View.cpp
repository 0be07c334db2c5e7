/*
 * Implements the view tree on top of a parallel tree of layers. Geometry, opacity and visibility
 * are kept in the view's layer, while the view keeps the subviews, tint, recognizers and the flags
 * for pending layout and drawing. Insertions and reorderings by index or sibling go through
 * attach, which updates the subview array, the weak superview link and the layer order together
 * and calls the move hooks around the change. Requests for layout only set a flag and schedule a
 * pass; layoutIfNeeded and displayIfNeeded then walk the tree from parent to child.
 */
#include "os/ui/View.h"

#include <algorithm>
#include <cstdio>

#include "os/dispatch/SequenceChecker.h"
#include "os/graphics/ImageContext.h"
#include "os/ui/AnimationContext.h"
#include "os/ui/Autoresizing.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/MotionEffect.h"
#include "os/ui/Registration.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace os::ui {

View::View(const Rect& frame) : View(frame, std::make_shared<Layer>()) {}

// A null layer is replaced by a plain one, so the rest of the class can use layer_ without a
// check.
View::View(const Rect& frame, LayerPtr layer) : layer_(layer ? std::move(layer) : Layer::layer()) {
  registerClasses();
  layer_->setOwningView(this);
  Rect r = graphics::standardize(frame);
  // The fields are written directly, so no setter runs on a view still under construction. The
  // position is the centre of the frame: a frame of (10, 10, 200, 30) gives bounds (0, 0, 200, 30)
  // and position (110, 25).
  layer_->bounds_ = Rect(0, 0, r.size.width, r.size.height);
  layer_->position_ = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// Subviews, recognizers and the layer are shared objects that may outlive this view, so their
// links back to it are cleared. The layer was given a bare pointer in the constructor, which would
// dangle otherwise.
View::~View() {
  for (auto& sub : subviews_) {
    sub->superview_.reset();
  }
  for (auto& g : gestureRecognizers_) g->setView(nullptr);
  layer_->setOwningView(nullptr);
}

// --- geometry ---------------------------------------------------------------------

void View::setFrame(const Rect& frame) { layer_->setFrame(frame); }

void View::setBounds(const Rect& bounds) { layer_->setBounds(graphics::standardize(bounds)); }

void View::setCenter(Point center) { layer_->setPosition(center); }

void View::setTransform(const AffineTransform& t) { layer_->setAffineTransform(t); }

void View::setAlpha(double a) { layer_->setOpacity(a); }

void View::displayIfNeeded() {
  auto keep = weak_from_this().lock();  // drawing code may drop the last reference
  if (layer_->needsDisplay()) {
    layer_->displayIfNeeded();
    displayLayer(*layer_);
  }
  // A view that is not on screen keeps its flag and draws on a later pass, once it is shown. The
  // flag is cleared before drawing, so that a request made by the drawing code itself is not lost.
  if (needsDraw_ && isShownInWindow()) {
    needsDraw_ = false;
    drawInScratchContext();
  }
  // Walks a copy, since drawing code may add or remove subviews.
  const auto subviews = subviews_;
  for (const auto& sub : subviews) sub->displayIfNeeded();
}

// Tests for hidden before testing for a window, so a view in a hidden window is not shown either.
// A chain that ends without a window gives false.
bool View::isShownInWindow() const {
  const View* v = this;
  for (; v; v = v->superview_.lock().get()) {
    if (v->isHidden()) return false;
    if (dynamic_cast<const Window*>(v)) return true;
  }
  return false;
}

void View::drawInScratchContext() {
  Rect b = bounds();
  // A context of at least one point, so drawing code always has one.
  graphics::beginImageContextWithOptions(
      Size{std::max(b.size.width, 1.0), std::max(b.size.height, 1.0)}, false, 1);
  // drawRect gets the real bounds, even when they are empty: for a view 0 x 20 the context is 1 x
  // 20 but the rectangle passed is still 0 wide. The picture goes away with the context, as
  // nothing reads it.
  drawRect(b);
  graphics::endImageContext();
}

void View::setHidden(bool hidden) {
  OS_DCHECK_ON_MAIN();
  // Read before the layer changes, because isHidden would afterwards give the new state. Only a
  // step from hidden to visible can let waiting drawing through.
  bool shows = !hidden && isHidden();
  layer_->setHidden(hidden);
  if (!shows) return;
  // Views marked for drawing inside it may be shown now.
  std::function<bool(const View&)> waits = [&waits](const View& v) {
    if (v.needsDraw_) return true;
    for (const auto& sub : v.subviews_) {
      if (waits(*sub)) return true;
    }
    return false;
  };
  if (waits(*this)) detail::scheduleLayoutPass();
}

void View::setBackgroundColor(std::optional<Color> color) {
  layer_->setBackgroundColor(std::move(color));
}

// Only a change of size matters. Moving the origin of the bounds, as scrolling does, neither
// resizes subviews nor asks for layout. Autoresizing runs at once and layoutSubviews later, so the
// latter starts from the resized frames and has the last word.
void View::layerBoundsDidChange(const Rect& oldBounds) {
  Size newSize = layer_->bounds().size;
  if (oldBounds.size == newSize) return;
  if (autoresizesSubviews_) resizeSubviews(oldBounds.size);
  setNeedsLayout();
}

namespace {
// Springs and struts along one axis: the flexible parts (margins and size)
// share the change in proportion to their current lengths (equally when
// they are all zero).
void resizeAxis(double& origin, double& length, double oldParent, double newParent, bool flexStart,
                bool flexLength, bool flexEnd) {
  double delta = newParent - oldParent;
  if (delta == 0 || !(flexStart || flexLength || flexEnd)) return;
  // The margin after the view is what the other two parts leave of the old parent. It is negative
  // when the view reaches past the parent's end.
  double end = oldParent - origin - length;
  // Rigid parts count as zero, so the flexible ones absorb the whole change. Example: the parent
  // grows from 100 to 150 with origin 20, length 30 and end 50, and origin and length are
  // flexible. The sum is 50 and the change 50, so origin becomes 40 and length 60, and the end
  // stays 50.
  double sum = (flexStart ? origin : 0) + (flexLength ? length : 0) + (flexEnd ? end : 0);
  double dStart = 0, dLength = 0;
  if (sum > 0) {
    if (flexStart) dStart = delta * origin / sum;
    if (flexLength) dLength = delta * length / sum;
  } else {
    // No proportions can be taken from a sum of zero or less, so each flexible part gets an equal
    // share. The share of the end margin is not stored: it is whatever the new origin and length
    // leave.
    int n = int(flexStart) + int(flexLength) + int(flexEnd);
    if (flexStart) dStart = delta / n;
    if (flexLength) dLength = delta / n;
  }
  origin += dStart;
  length = std::max(0.0, length + dLength);
}
}  // namespace

namespace detail {

// Works on a copy of the frame and treats the two axes separately, so the width never affects the
// height. Both sizes are those of the parent, before and after its change.
Rect autoresizedFrame(Rect f, AutoresizingMask m, Size oldParent, Size newParent) {
  if (m == kAutoresizingNone) return f;
  resizeAxis(f.origin.x, f.size.width, oldParent.width, newParent.width,
             m & kAutoresizingFlexibleLeftMargin, m & kAutoresizingFlexibleWidth,
             m & kAutoresizingFlexibleRightMargin);
  resizeAxis(f.origin.y, f.size.height, oldParent.height, newParent.height,
             m & kAutoresizingFlexibleTopMargin, m & kAutoresizingFlexibleHeight,
             m & kAutoresizingFlexibleBottomMargin);
  return f;
}

}  // namespace detail

// Reads the new size from the layer, so it must run after the bounds have changed. The copy of the
// array keeps the loop valid if a subview's setFrame leads to code that changes the hierarchy.
void View::resizeSubviews(Size oldSize) {
  Size newSize = layer_->bounds().size;
  auto subs = subviews_;
  for (auto& sub : subs) {
    AutoresizingMask m = sub->autoresizingMask_;
    if (m == kAutoresizingNone) continue;
    sub->setFrame(detail::autoresizedFrame(sub->frame(), m, oldSize, newSize));
  }
}

// --- tint ---------------------------------------------------------------------------

Color View::tintColor() const {
  // The nearest view with a colour of its own wins, beginning with this one; the blue below
  // applies when no view up the chain has set any. Passing no colour to setTintColor therefore
  // goes back to inheriting.
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::colorWithRed(0, 122.0 / 255, 1);
}

void View::setTintColor(std::optional<Color> c) {
  tintColor_ = std::move(c);
  tintChanged();
}

void View::tintChanged() {
  tintColorDidChange();
  for (auto& sub : subviews_) {
    // A subview with its own tint shields everything below it, since the colour seen there has not
    // changed.
    if (!sub->tintColor_) sub->tintChanged();
  }
}

// Searches depth first with the view itself before its subviews, back to front. When several views
// share a tag, the first one met in that order is returned.
ViewPtr View::viewWithTag(long tag) {
  if (tag_ == tag) return std::static_pointer_cast<View>(shared_from_this());
  for (auto& sub : subviews_) {
    if (auto found = sub->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// --- safe area ------------------------------------------------------------------------

EdgeInsets View::safeAreaInsets() const {
  auto win = window();
  // A view on no window has no insets. The test for the window itself also stops the call below
  // from recursing if it arrives here.
  if (!win || win.get() == this) return {};
  EdgeInsets w = win->safeAreaInsets();
  Rect f = convertRectToView(bounds(), static_cast<const View*>(nullptr));
  Rect wb = win->bounds();
  // A navigation bar over the content this view belongs to covers it as the
  // status bar does: a page placed under the bar starts its content below it.
  for (const View* v = superview().get(); v && v != win.get(); v = v->superview().get()) {
    // The walk begins at the superview, so the controller of this very view is not asked, only
    // those whose content holds it. The largest reach wins over the window's own top inset.
    if (auto vc = v->viewController()) {
      w.top = std::max(w.top, vc->topBarReachInWindow(*this) - graphics::minY(wb));
    }
  }
  EdgeInsets r;
  // Each edge keeps only the part of the window's inset that reaches into the view. With a top
  // inset of 20, a view 5 below the window's top gets 15, and one 100 below it gets 0 instead of
  // -80.
  r.top = std::max(0.0, w.top - (graphics::minY(f) - graphics::minY(wb)));
  r.left = std::max(0.0, w.left - (graphics::minX(f) - graphics::minX(wb)));
  r.bottom = std::max(0.0, w.bottom - (graphics::maxY(wb) - graphics::maxY(f)));
  r.right = std::max(0.0, w.right - (graphics::maxX(wb) - graphics::maxX(f)));
  return r;
}

// --- layout -----------------------------------------------------------------------------

void View::setNeedsLayout() {
  OS_DCHECK_ON_MAIN();
  // Marking itself again from its own layoutSubviews would lay it out on
  // every turn for ever; that request is dropped.
  if (inLayout_) return;
  needsLayout_ = true;
  detail::scheduleLayoutPass();
}

// The controller's two callbacks run inside the guarded stretch as well, so setNeedsLayout on this
// view is dropped there just as it is in layoutSubviews.
void View::runLayout() {
  needsLayout_ = false;
  inLayout_ = true;
  auto vc = controller_.lock();
  if (vc) vc->viewWillLayout();
  layoutSubviews();
  if (vc) vc->viewDidLayout();
  inLayout_ = false;
}

void View::layoutIfNeeded() {
  OS_DCHECK_ON_MAIN();
  auto keep = weak_from_this().lock();  // layout code may drop the last reference
  // The inLayout_ test lets layoutSubviews call layoutIfNeeded on its own view without starting
  // over; the subviews are still visited.
  if (needsLayout_ && !inLayout_) runLayout();
  // Copied after this view's own layout, so subviews added by layoutSubviews are included and get
  // their frames before they are laid out. Subviews are visited even when this view had nothing to
  // do.
  auto subs = subviews_;
  for (auto& sub : subs) sub->layoutIfNeeded();
}

void View::drawRect(const Rect&) {}

Size View::sizeThatFits(Size) const { return bounds().size; }

// Keeps the origin and changes only the size. The default sizeThatFits answers with the current
// size, so a subclass has to override it for this to fit anything.
void View::sizeToFit() {
  Size s = sizeThatFits(bounds().size);
  Rect f = frame();
  setFrame(Rect(f.origin, s));
}

// --- hierarchy --------------------------------------------------------------------------

std::shared_ptr<Window> View::window() const {
  const View* v = this;
  while (v) {
    if (auto w = dynamic_cast<const Window*>(v)) {
      return std::static_pointer_cast<Window>(
          std::const_pointer_cast<Object>(w->weak_from_this().lock()));
    }
    auto super = v->superview_.lock();
    v = super.get();
  }
  return nullptr;
}

void View::notifyWillMoveToWindow(Window* newWindow) {
  willMoveToWindow(newWindow);
  for (auto& sub : subviews_) sub->notifyWillMoveToWindow(newWindow);
}

void View::notifyDidMoveToWindow() {
  // Looks the window up again, so callers must have changed superview_ first. A view moved
  // straight to another window finds that one here and keeps its first responder role.
  auto win = window();
  // A first responder leaving the screen gives up its role.
  if (!win && isFirstResponder()) resignFirstResponder();
  if (auto vc = controller_.lock()) {
    // A controller's view entering or leaving a shown window makes it
    // appear or disappear (a root or presented controller has already
    // started its transition, and is left alone).
    bool onScreen = win && !win->isHidden();
    if (onScreen && vc->appearState() == ViewController::AppearState::Disappeared) {
      vc->beginAppearanceTransition(true, false);
      vc->endAppearanceTransition();
    } else if (!onScreen && vc->appearState() == ViewController::AppearState::Appeared) {
      vc->beginAppearanceTransition(false, false);
      vc->endAppearanceTransition();
    }
  }
  didMoveToWindow();
  auto subs = subviews_;
  for (auto& sub : subs) sub->notifyDidMoveToWindow();
}

void View::attach(const ViewPtr& view, std::size_t index) {
  OS_DCHECK_ON_MAIN();
  // Refuses a view that already contains this one: the two would own each other and walks up the
  // tree would never end.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  // Holds the view through the change, since the old superview's array may have the only other
  // reference to it.
  ViewPtr keep = view;
  auto self = std::static_pointer_cast<View>(shared_from_this());
  auto oldSuper = view->superview();
  if (oldSuper.get() == this) {
    // Reordering among our own subviews.
    auto it = std::find(subviews_.begin(), subviews_.end(), keep);
    std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts positions before the view was taken out, so one beyond its old place moves
    // down by one. With A, B, C, placing A at index 2 becomes index 1 once A is erased, which
    // gives B, A, C.
    if (old < index && index > 0) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), keep);
  } else {
    auto oldWindow = view->window();
    auto newWindow = window();
    bool windowChanges = oldWindow != newWindow;
    view->willMoveToSuperview(this);
    if (windowChanges) view->notifyWillMoveToWindow(newWindow.get());
    if (oldSuper) {
      oldSuper->willRemoveSubview(view.get());
      auto& subs = oldSuper->subviews_;
      subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    }
    // Limited only now, because the hooks called above may have changed the array.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), keep);
    view->superview_ = self;
    // Set directly, as the setNeedsLayout at the end schedules the pass. If this view is in its
    // own layout that request is dropped, but layoutIfNeeded goes on to the subviews afterwards
    // and finds the flag.
    view->needsLayout_ = true;
    if (windowChanges) view->notifyDidMoveToWindow();
    view->didMoveToSuperview();
    // A view without its own tint may inherit another colour under the new superview.
    if (!view->tintColor_) view->tintChanged();
  }
  // Keep the layer order in step: the layer goes above the layer of the
  // subview below it (or first among the view layers).
  auto pos = std::find(subviews_.begin(), subviews_.end(), keep);
  if (pos == subviews_.begin()) {
    // Below every other subview's layer; plain sublayers added before stay below.
    const Layer* firstViewLayer = nullptr;
    for (auto it = pos + 1; it != subviews_.end(); ++it) {
      // Skips subviews whose layer is not under this view's layer, as such a layer cannot serve as
      // a reference point.
      if ((*it)->layer_->superlayer().get() == layer_.get()) {
        firstViewLayer = (*it)->layer_.get();
        break;
      }
    }
    if (firstViewLayer) {
      layer_->insertSublayerBelow(keep->layer_, firstViewLayer);
    } else {
      layer_->addSublayer(keep->layer_);
    }
  } else {
    layer_->insertSublayerAbove(keep->layer_, (*(pos - 1))->layer_.get());
  }
  didAddSubview(view.get());
  setNeedsLayout();
}

void View::addSubview(const ViewPtr& view) { attach(view, subviews_.size()); }

void View::insertSubview(const ViewPtr& view, std::size_t index) { attach(view, index); }

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
  if (!view) return;
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const ViewPtr& v) { return v.get() == sibling; });
  // An unknown sibling puts the view at the very back here; insertSubviewAbove puts it at the very
  // front in that case.
  attach(view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
  if (!view) return;
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const ViewPtr& v) { return v.get() == sibling; });
  attach(view, it == subviews_.end() ? subviews_.size()
                                     : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
  for (auto& sub : subviews_) {
    if (sub.get() == view) {
      // A copy is needed because attach erases the array element that sub refers to. The loop must
      // also end right after, as its iterators are no longer valid.
      ViewPtr keep = sub;
      attach(keep, subviews_.size());
      return;
    }
  }
}

void View::sendSubviewToBack(const View* view) {
  for (auto& sub : subviews_) {
    if (sub.get() == view) {
      ViewPtr keep = sub;
      attach(keep, 0);
      return;
    }
  }
}

void View::exchangeSubviewAtIndex(std::size_t a, std::size_t b) {
  if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
  std::swap(subviews_[a], subviews_[b]);
  // Rebuild the order of the view layers among the sublayers.
  for (auto& sub : subviews_) {
    // All the view layers are taken out first and then stacked again one above the other. The
    // first is added on top of the remaining plain sublayers, so these end up below every subview.
    if (sub->layer_->superlayer().get() == layer_.get()) sub->layer_->detachFromSuperlayer();
  }
  for (std::size_t i = 0; i < subviews_.size(); ++i) {
    if (i == 0) {
      layer_->addSublayer(subviews_[i]->layer_);
    } else {
      layer_->insertSublayerAbove(subviews_[i]->layer_, subviews_[i - 1]->layer_.get());
    }
  }
}

void View::removeFromSuperview() {
  OS_DCHECK_ON_MAIN();
  auto super = superview();
  if (!super) return;
  ViewPtr keep = std::static_pointer_cast<View>(shared_from_this());
  // Taken while the view is still attached; afterwards there is no way up to the window. A view
  // that was on no window gets no window callbacks.
  auto oldWindow = window();
  willMoveToSuperview(nullptr);
  if (oldWindow) notifyWillMoveToWindow(nullptr);
  super->willRemoveSubview(this);
  auto& subs = super->subviews_;
  subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
  // Must come before notifyDidMoveToWindow, which looks for the window through this link and has
  // to find none in order to give up the first responder role and let controllers disappear.
  superview_.reset();
  layer_->detachFromSuperlayer();
  if (oldWindow) notifyDidMoveToWindow();
  didMoveToSuperview();
  super->setNeedsLayout();
}

// A view counts as its own descendant; attach and endEditing rely on that.
bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  for (const View* v = this; v;) {
    if (v == view) return true;
    auto super = v->superview_.lock();
    v = super.get();
  }
  return false;
}

// --- coordinates -------------------------------------------------------------------------

Point View::convertPointToView(Point p, const View* view) const {
  return layer_->convertPointToLayer(p, view ? view->layer_.get() : nullptr);
}

Point View::convertPointFromView(Point p, const View* view) const {
  return layer_->convertPointFromLayer(p, view ? view->layer_.get() : nullptr);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  return layer_->convertRectToLayer(r, view ? view->layer_.get() : nullptr);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  return layer_->convertRectFromLayer(r, view ? view->layer_.get() : nullptr);
}

// --- hit testing ---------------------------------------------------------------------------

bool View::pointInside(Point p, const Event*) const { return graphics::contains(bounds(), p); }

ViewPtr View::hitTest(Point p, const Event* event) {
  OS_DCHECK_ON_MAIN();
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
  // A point outside the bounds ends the search here, so parts of subviews that reach past this
  // view take no touches, even where they are visible.
  if (!pointInside(p, event)) return nullptr;
  auto subs = subviews_;
  // Goes from front to back, so of two overlapping subviews the one drawn on top gets the touch.
  // The view itself is the answer only when no subview takes the point.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    Point q = (*it)->convertPointFromView(p, this);
    if (auto hit = (*it)->hitTest(q, event)) return hit;
  }
  return std::static_pointer_cast<View>(shared_from_this());
}

bool View::becomeFirstResponder() {
  OS_DCHECK_ON_MAIN();
  // Only a view on a window can take the focus.
  if (!window()) return false;
  return Responder::becomeFirstResponder();
}

// A controller's view passes events to its controller first, other views to their superview.
std::shared_ptr<Responder> View::nextResponder() const {
  if (auto vc = controller_.lock()) return vc;
  return superview();
}

bool View::endEditing(bool force) {
  auto current = Responder::currentFirstResponder();
  auto view = std::dynamic_pointer_cast<View>(current);
  // Having nothing to end counts as success: no first responder, one that is not a view, or one
  // outside this view. False is left for a responder that refuses when force is not set.
  if (!view || !view->isDescendantOfView(this)) return true;
  if (view->resignFirstResponder()) return true;
  if (force) return forceResign(*view);
  return false;
}

// --- gestures and motion effects ----------------------------------------------------------

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  OS_DCHECK_ON_MAIN();
  if (!recognizer) return;
  // A recognizer belongs to one view at a time. It leaves the old view first because that removal
  // sets its view to null, which would wipe out the new link if done later.
  if (auto old = recognizer->view(); old && old.get() != this) {
    old->removeGestureRecognizer(recognizer.get());
  }
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) !=
      gestureRecognizers_.end()) {
    return;
  }
  gestureRecognizers_.push_back(recognizer);
  recognizer->setView(std::static_pointer_cast<View>(shared_from_this()));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                         [&](const auto& g) { return g.get() == recognizer; });
  if (it == gestureRecognizers_.end()) return;
  // Keeps the recognizer alive after the erase, so that its link can still be cleared.
  auto keep = *it;
  gestureRecognizers_.erase(it);
  keep->setView(nullptr);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

void View::addMotionEffect(const std::shared_ptr<MotionEffect>& effect) {
  if (effect) motionEffects_.push_back(effect);
}

void View::removeMotionEffect(const MotionEffect* effect) {
  // Unlike recognizers, an effect may be added more than once, and this takes out every entry of
  // it.
  motionEffects_.erase(std::remove_if(motionEffects_.begin(), motionEffects_.end(),
                                      [&](const auto& e) { return e.get() == effect; }),
                       motionEffects_.end());
}

std::string View::description() const {
  Rect f = frame();
  char buf[160];
  // A very long class name is cut to fit the buffer, which can lose the frame but not the tag, the
  // hidden mark or the closing bracket, as these are appended to the string.
  std::snprintf(buf, sizeof buf, "<%s: %p; frame = (%g %g; %g %g)", className().c_str(),
                static_cast<const void*>(this), f.origin.x, f.origin.y, f.size.width,
                f.size.height);
  std::string s = buf;
  if (tag_ != 0) s += "; tag = " + std::to_string(tag_);
  if (isHidden()) s += "; hidden = YES";
  return s + ">";
}

// --- archiving -------------------------------------------------------------------

namespace {
constexpr const char* kCoderFrameKey = "UIFrame";
}  // namespace

void View::encodeWithCoder(foundation::KeyedArchiver& coder) const {
  coder.encodeObject(toValue(frame()), kCoderFrameKey);
}

bool View::initWithCoder(foundation::KeyedUnarchiver& coder) {
  // An archive without a frame is accepted and leaves the current one in place. A frame that is
  // present must be an array of exactly four numbers; the check is finished before setFrame, so a
  // bad one changes nothing.
  if (!coder.containsValueForKey(kCoderFrameKey)) return true;
  Value frame = coder.decodeObjectForKey(kCoderFrameKey);
  if (!frame.isArray() || frame.count() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!frame[i].isNumber()) return false;
  }
  setFrame(rectFromValue(frame));
  return true;
}

}  // namespace os::ui
