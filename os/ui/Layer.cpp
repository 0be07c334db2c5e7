/*
 * Implements a tree of layers with geometry, hit testing and attached animations. A layer owns its
 * sublayers through shared pointers and refers back to its superlayer weakly, and the tree methods
 * keep both links in step. Property setters store the new value and then call didChange, which
 * records a view animation when the layer has an owning view and an animation block is active.
 * Coordinate conversion goes through the root of the tree, built up from one toSuperlayer
 * transform per level. Added animations are cloned, timed on the main queue, and end through
 * finishAnimation when they run out or stopAnimation when they are removed.
 */
#include "os/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/ui/AnimationContext.h"
#include "os/ui/View.h"

namespace os::ui {

using graphics::apply;
using graphics::concat;
using graphics::invert;
using graphics::makeTranslation;

Layer::Layer() = default;

Layer::~Layer() {
  // Sublayers held elsewhere outlive this layer, so their back links are cleared.
  for (auto& sub : sublayers_) {
    if (sub) sub->superlayer_.reset();
  }
}

namespace {
// Transform from a layer's coordinates to its superlayer's.
AffineTransform toSuperlayer(const Layer& l) {
  Rect b = l.bounds();
  Point a = l.anchorPoint();
  // Moves the anchor point to the origin, applies the transform around it, then places it at
  // position. With bounds (0, 0, 100, 50), anchor (0.5, 0.5), position (60, 35) and no transform,
  // the point (0, 0) goes to (-50, -25) and then to (10, 10).
  AffineTransform t =
      makeTranslation(-(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));
  t = concat(t, l.affineTransform());
  t = concat(t, makeTranslation(l.position().x, l.position().y));
  return t;
}

// Transform from a layer's coordinates to the root of its tree.
AffineTransform toRoot(const Layer* l) {
  AffineTransform t = graphics::identity();
  while (l) {
    auto super = l->superlayer();
    // Stops before the root's own position and transform are added, so the result is in the root's
    // own coordinates.
    if (!super) break;
    t = concat(t, toSuperlayer(*l));
    l = super.get();
  }
  return t;
}
}  // namespace

void Layer::setBounds(const Rect& r) {
  if (r == bounds_) {
    // An unchanged rectangle is still reported, so an animation block can record it, but it causes
    // no redraw and no call to the owner.
    didChange("bounds", toValue(bounds_), toValue(r));
    return;
  }
  Rect old = bounds_;
  bounds_ = r;
  didChange("bounds", toValue(old), toValue(r));
  if (needsDisplayOnBoundsChange_) needsDisplay_ = true;
  // The owner is told last and gets the old bounds; the new ones can already be read from the
  // layer.
  if (owner_) owner_->layerBoundsDidChange(old);
}

void Layer::setPosition(Point p) {
  Point old = position_;
  position_ = p;
  didChange("position", toValue(old), toValue(p));
}

// position stays put, so the frame moves instead: with a width of 100, going from x = 0.5 to 0
// shifts the frame 50 to the right. Nothing is recorded for animation.
void Layer::setAnchorPoint(Point p) { anchorPoint_ = p; }

Rect Layer::frame() const {
  // The rectangle is laid out around the anchor point, so the transform acts about that point; the
  // bounds origin plays no part.
  Rect local(-anchorPoint_.x * bounds_.size.width, -anchorPoint_.y * bounds_.size.height,
             bounds_.size.width, bounds_.size.height);
  Rect r = graphics::isIdentity(transform_) ? local : apply(transform_, local);
  return graphics::offset(r, position_.x, position_.y);
}

void Layer::setFrame(const Rect& r0) {
  Rect r = graphics::standardize(r0);
  if (graphics::isIdentity(transform_)) {
    // Reverses frame(): (10, 10, 100, 50) with anchor (0.5, 0.5) gives position (60, 35). Position
    // goes first, so the owner already sees it when setBounds reports the new size.
    setPosition(
        {r.origin.x + anchorPoint_.x * r.size.width, r.origin.y + anchorPoint_.y * r.size.height});
    setBounds(Rect(bounds_.origin, r.size));
  } else {
    // With a transform only the placement follows (the platform leaves the
    // result undefined).
    setPosition(
        {r.origin.x + anchorPoint_.x * r.size.width, r.origin.y + anchorPoint_.y * r.size.height});
  }
}

void Layer::setAffineTransform(const AffineTransform& t) {
  AffineTransform old = transform_;
  transform_ = t;
  didChange("transform", toValue(old), toValue(t));
}

void Layer::setOpacity(double o) {
  double old = opacity_;
  opacity_ = o;
  didChange("opacity", Value(old), Value(o));
}

void Layer::setHidden(bool h) { hidden_ = h; }

void Layer::setBackgroundColor(std::optional<Color> c) {
  Value from = backgroundColor_ ? toValue(*backgroundColor_) : Value();
  // Both values are made before the move below empties c; a missing colour becomes an empty Value.
  Value to = c ? toValue(*c) : Value();
  backgroundColor_ = std::move(c);
  didChange("backgroundColor", from, to);
}

void Layer::setCornerRadius(double r) {
  double old = cornerRadius_;
  cornerRadius_ = r;
  didChange("cornerRadius", Value(old), Value(r));
}

void Layer::didChange(const char* key, const Value& from, const Value& to) {
  if (owner_ && detail::viewAnimationActive()) detail::recordViewAnimation(*this, key, from, to);
}

// --- tree ---------------------------------------------------------------------

void Layer::detachFromSuperlayer() {
  auto super = superlayer_.lock();
  // The back link goes before the erase, because the erase may drop the last reference to this
  // layer. Callers hold one of their own across this call.
  superlayer_.reset();
  if (!super) return;
  auto& subs = super->sublayers_;
  subs.erase(std::remove_if(subs.begin(), subs.end(),
                            [this](const LayerPtr& l) { return l.get() == this; }),
             subs.end());
}

void Layer::insertSublayer(const LayerPtr& layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  LayerPtr keep = layer;  // may be our own sublayer already
  if (layer->superlayer_.lock().get() == this) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
    if (it != sublayers_.end()) {
      std::size_t old = static_cast<std::size_t>(it - sublayers_.begin());
      sublayers_.erase(it);
      // The index counts positions before the removal, so taking out an earlier entry shifts it
      // down. Moving A to index 2 in [A, B, C] leaves [B, C], lowers the index to 1 and gives [B,
      // A, C].
      if (old < index && index > 0) --index;
    }
  } else {
    layer->detachFromSuperlayer();
  }
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
  // shared_from_this needs this layer to be held by a shared_ptr already, so sublayers can't be
  // added in a constructor.
  keep->superlayer_ = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::addSublayer(const LayerPtr& layer) {
  if (!layer) return;
  if (layer->superlayer_.lock().get() == this) {
    // Moving to the end: erase first so the index is the new end.
    LayerPtr keep = layer;
    sublayers_.erase(std::remove(sublayers_.begin(), sublayers_.end(), keep), sublayers_.end());
    sublayers_.push_back(keep);
    return;
  }
  insertSublayer(layer, sublayers_.size());
}

void Layer::insertSublayerBelow(const LayerPtr& layer, const Layer* sibling) {
  if (!layer) return;
  LayerPtr keep = layer;
  // Taking the layer out first means the sibling's index is found in the shortened list, and with
  // the back link cleared insertSublayer won't adjust it again. Putting A below C in [A, B, C]
  // finds C at 1 in [B, C] and gives [B, A, C].
  if (keep->superlayer_.lock().get() == this) {
    sublayers_.erase(std::remove(sublayers_.begin(), sublayers_.end(), keep), sublayers_.end());
    keep->superlayer_.reset();
  }
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const LayerPtr& l) { return l.get() == sibling; });
  // An unknown or null sibling puts the layer at the back.
  insertSublayer(keep,
                 it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const LayerPtr& layer, const Layer* sibling) {
  if (!layer) return;
  LayerPtr keep = layer;
  if (keep->superlayer_.lock().get() == this) {
    sublayers_.erase(std::remove(sublayers_.begin(), sublayers_.end(), keep), sublayers_.end());
    keep->superlayer_.reset();
  }
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const LayerPtr& l) { return l.get() == sibling; });
  // An unknown or null sibling puts the layer at the front, the opposite end from
  // insertSublayerBelow.
  insertSublayer(keep, it == sublayers_.end()
                           ? sublayers_.size()
                           : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void Layer::replaceSublayer(const Layer* old, const LayerPtr& replacement) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const LayerPtr& l) { return l.get() == old; });
  if (it == sublayers_.end() || !replacement) return;
  std::size_t index = static_cast<std::size_t>(it - sublayers_.begin());
  // Holds the old layer through the detach, which erases the slot that the iterator points to.
  LayerPtr oldLayer = *it;
  oldLayer->detachFromSuperlayer();
  // The replacement may already be a sublayer here: replacing C with A in [A, B, C] leaves [A, B],
  // and inserting A at 2 gives [B, A].
  insertSublayer(replacement, index);
}

void Layer::removeFromSuperlayer() {
  // The superlayer may hold the last reference; this one keeps the layer alive until the detach
  // has returned.
  LayerPtr keep = std::static_pointer_cast<Layer>(shared_from_this());
  detachFromSuperlayer();
}

// --- coordinates ----------------------------------------------------------------

Point Layer::convertPointToLayer(Point p, const Layer* to) const {
  // A null target means the coordinates of this layer's root.
  Point root = apply(toRoot(this), p);
  if (!to) return root;
  return apply(invert(toRoot(to)), root);
}

Point Layer::convertPointFromLayer(Point p, const Layer* from) const {
  Point root = from ? apply(toRoot(from), p) : p;
  return apply(invert(toRoot(this)), root);
}

Rect Layer::convertRectToLayer(const Rect& r, const Layer* to) const {
  AffineTransform t = toRoot(this);
  // The two transforms are joined before the rectangle is mapped, since mapping it twice could
  // enlarge it when a layer is rotated.
  if (to) t = concat(t, invert(toRoot(to)));
  return apply(t, r);
}

Rect Layer::convertRectFromLayer(const Rect& r, const Layer* from) const {
  AffineTransform t = from ? toRoot(from) : graphics::identity();
  t = concat(t, invert(toRoot(this)));
  return apply(t, r);
}

bool Layer::containsPoint(Point p) const { return graphics::contains(bounds_, p); }

LayerPtr Layer::hitTest(Point p) {
  // p is in the superlayer's coordinates. A hidden or nearly transparent layer takes its whole
  // subtree out of the search.
  if (hidden_ || opacity_ < 0.01) return nullptr;
  Point local = apply(invert(toSuperlayer(*this)), p);
  bool inside = containsPoint(local);
  if (masksToBounds_ && !inside) return nullptr;
  // Later sublayers lie in front, so they are asked first. Without masksToBounds, a sublayer can
  // be hit outside this layer's own bounds.
  for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it) {
    if (auto hit = (*it)->hitTest(local)) return hit;
  }
  return inside ? std::static_pointer_cast<Layer>(shared_from_this()) : nullptr;
}

void Layer::setNeedsLayout() {
  if (owner_) owner_->setNeedsLayout();
}

void Layer::setNeedsDisplay() {
  needsDisplay_ = true;
  if (owner_) owner_->needsDraw_ = true;
  detail::scheduleLayoutPass();
}

void Layer::layoutIfNeeded() {
  if (owner_) owner_->layoutIfNeeded();
}

void Layer::drawInContext(graphics::Context&) {}

// --- animations -------------------------------------------------------------------

void Layer::addAnimation(const AnimationPtr& animation, const std::string& key) {
  if (!animation) return;
  // The layer works with its own clone, so the object passed in is not the one that gets timed and
  // notified; callers get the clone back from animationForKey.
  AnimationPtr copy = animation->clone();
  copy->markAdded(dispatch::mediaTime());
  bool named = !key.empty();
  // An empty key gets a numbered one, such as __anonymous1. The named flag keeps these entries out
  // of key lookups and replacement, so several can run side by side.
  std::string k = named ? key : "__anonymous" + std::to_string(++anonymousCount_);
  if (named) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Entry& e) { return e.named && e.key == k; });
    if (it != animations_.end()) {
      AnimationPtr old = it->animation;
      animations_.erase(it);
      stopAnimation(old, false);
    }
  }
  // Attached before the start is notified, so a start handler can already find the animation on
  // the layer.
  animations_.push_back({k, named, copy});
  detail::noteAnimationAdded(copy);
  copy->notifyStart();
  double end = copy->endTime();
  // An animation with no finite end gets no timer and stays until it is removed or replaced.
  if (std::isfinite(end)) {
    double delay = std::max(0.0, end - dispatch::mediaTime());
    // The timer must not keep the layer alive. If the layer has gone by then, the animation is
    // still told that it finished.
    std::weak_ptr<Layer> weak = std::static_pointer_cast<Layer>(shared_from_this());
    dispatch::mainQueue()->after(delay, [weak, copy] {
      if (auto layer = weak.lock()) {
        layer->finishAnimation(copy);
      } else {
        copy->notifyStop(true);
      }
    });
  }
}

void Layer::finishAnimation(const AnimationPtr& animation) {
  // Matched by object, not by key, so the timer of a replaced animation can't end the new one
  // under the same key.
  auto it = std::find_if(animations_.begin(), animations_.end(),
                         [&](const Entry& e) { return e.animation == animation; });
  if (it == animations_.end()) return;  // removed earlier: stopped then
  // Erased before the stop is notified, so a stop handler sees the layer without it. With
  // removedOnCompletion off, the entry stays attached.
  if (animation->removedOnCompletion) animations_.erase(it);
  animation->notifyStop(true);
}

void Layer::stopAnimation(const AnimationPtr& animation, bool finished) {
  // An animation that ran out but stayed attached has had its stop already, so removing it later
  // sends no second one.
  if (!animation || animation->stopped()) return;
  // Stop handlers run on a later turn, never inside the caller's removal.
  dispatch::mainQueue()->async([animation, finished] { animation->notifyStop(finished); });
}

AnimationPtr Layer::animationForKey(const std::string& key) const {
  for (const auto& e : animations_) {
    if (e.named && e.key == key) return e.animation;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& e : animations_) {
    // Keys come in the order the animations were added; replacing one moves its key to the end.
    if (e.named) keys.push_back(e.key);
  }
  return keys;
}

std::vector<AnimationPtr> Layer::allAnimations() const {
  std::vector<AnimationPtr> all;
  for (const auto& e : animations_) all.push_back(e.animation);
  return all;
}

void Layer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(animations_.begin(), animations_.end(),
                         [&](const Entry& e) { return e.named && e.key == key; });
  if (it == animations_.end()) return;
  // Copied out because the erase destroys the entry and its reference.
  AnimationPtr old = it->animation;
  animations_.erase(it);
  stopAnimation(old, false);
}

void Layer::removeAllAnimations() {
  // The list is emptied before the stops are queued; clear() gives the moved-from vector a
  // definite empty state.
  auto all = std::move(animations_);
  animations_.clear();
  for (auto& e : all) stopAnimation(e.animation, false);
}

}  // namespace os::ui
