/*
 * Connects a control to its scroll view and turns the observed changes into hook calls that
 * subclasses answer with state changes. Attaching records the scroll view and registers the
 * observers; detaching or destruction removes them. State changes and owner callbacks are both
 * finished in later main-queue steps, so code that sets a state sees neither the layout nor the
 * callback at once. The end-completion block is merely stored here, and running it is left to
 * subclasses.
 */
#include "platform/ui/refresh/MVRefreshComponent.h"

#include "os/dispatch/Queue.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/Window.h"
#include "platform/ui/UIView+Extension.h"

MVRefreshComponent::MVRefreshComponent(Passkey) : os::ui::View(os::ui::Rect()) {}

MVRefreshComponent::~MVRefreshComponent() {
  // The observers hold this control weakly; end them with it.
  if (auto sv = observedScrollView_.lock()) sv->removeObserver(this);
  // pan_ is owned by the control, so the recogniser may outlive the scroll view and is
  // unregistered separately.
  if (pan_) pan_->removeObserver(this);
}

void MVRefreshComponent::prepare() {
  // Keeps the width copied in willMoveToSuperview in step when the scroll view is resized later.
  setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth);
  setBackgroundColor(os::ui::Color::clearColor());
}

void MVRefreshComponent::layoutSubviews() {
  placeSubviews();
  os::ui::View::layoutSubviews();
}

bool MVRefreshComponent::hasOwnConstraints(const os::ui::View& view) {
  return !os::ui::LayoutConstraint::constraintsOf(view).empty();
}

// --- attachment and observation -------------------------------------------------------

void MVRefreshComponent::willMoveToSuperview(os::ui::View* newSuperview) {
  os::ui::View::willMoveToSuperview(newSuperview);
  if (!newSuperview) {
    removeObservers();
    return;
  }
  auto sv = std::dynamic_pointer_cast<os::ui::ScrollView>(newSuperview->weak_from_this().lock());
  if (!sv) return;
  // Comes before the new registration, so attaching again to the same scroll view does not deliver
  // each change twice.
  removeObservers();
  setWidth(*this, width(*sv));
  setX(*this, 0);
  scrollView_ = sv;
  sv->setAlwaysBounceVertical(true);
  // Taken before observing starts, so the first offset change already has an inset to measure
  // from.
  scrollViewOriginalInset_ = sv->contentInset();
  addObservers();
}

void MVRefreshComponent::addObservers() {
  auto sv = scrollView();
  if (!sv) return;
  // The callbacks must not own the control: it owns pan_, and a strong capture in the recogniser's
  // observer would close an ownership cycle.
  std::weak_ptr<MVRefreshComponent> weak =
      std::static_pointer_cast<MVRefreshComponent>(shared_from_this());
  auto forward = [weak](os::ui::ScrollView&, const os::ui::ScrollViewChange& c) {
    if (auto self = weak.lock())
      self->observed(c.keyPath, os::Value::dict({{"old", c.oldValue}, {"new", c.newValue}}));
  };
  sv->addObserver(this, MVRefreshKeyPathContentOffset, forward);
  sv->addObserver(this, MVRefreshKeyPathContentSize, forward);
  observedScrollView_ = sv;
  pan_ = sv->panGestureRecognizer();
  if (pan_) {
    pan_->addObserver(
        this, MVRefreshKeyPathPanState,
        [weak](os::ui::GestureRecognizer&, const os::ui::GestureRecognizerChange& c) {
          if (auto self = weak.lock())
            self->observed(c.keyPath, os::Value::dict({{"old", c.oldValue}, {"new", c.newValue}}));
        });
  }
}

void MVRefreshComponent::removeObservers() {
  // Works from the scroll view noted at registration, since scrollView_ may be about to change.
  // Clearing both handles makes a second call do nothing.
  if (auto sv = observedScrollView_.lock()) {
    sv->removeObserver(this, MVRefreshKeyPathContentOffset);
    sv->removeObserver(this, MVRefreshKeyPathContentSize);
  }
  observedScrollView_.reset();
  if (pan_) pan_->removeObserver(this, MVRefreshKeyPathPanState);
  pan_.reset();
}

void MVRefreshComponent::observed(const std::string& keyPath, const os::Value& change) {
  if (!isUserInteractionEnabled()) return;
  if (keyPath == MVRefreshKeyPathContentSize) {
    scrollViewContentSizeDidChange(change);
    return;
  }
  if (isHidden()) return;
  if (keyPath == MVRefreshKeyPathContentOffset) {
    scrollViewContentOffsetDidChange(change);
  } else if (keyPath == MVRefreshKeyPathPanState) {
    scrollViewPanStateDidChange(change);
  }
}

// --- state ------------------------------------------------------------------------------

void MVRefreshComponent::setState(MVRefreshState state) {
  state_ = state;
  // Laid out after the whole chain of overrides has changed texts and images.
  auto weak = weak_from_this();
  // Held weakly because a control released before this step has no layout left to do.
  os::dispatch::mainQueue()->async([weak] {
    if (auto self = std::static_pointer_cast<os::ui::View>(weak.lock())) self->setNeedsLayout();
  });
}

void MVRefreshComponent::drawRect(const os::ui::Rect& rect) {
  os::ui::View::drawRect(rect);
  // Goes through the virtual setState, so a subclass starts its refreshing work just as it would
  // for a direct call in a window.
  if (state_ == MVRefreshStatePending) setState(MVRefreshStateRefreshing);
}

bool MVRefreshComponent::isRefreshing() const {
  return state_ == MVRefreshStateRefreshing || state_ == MVRefreshStatePending;
}

void MVRefreshComponent::setRefreshingTarget(const std::shared_ptr<os::Object>& target,
                                             std::string action) {
  refreshingTarget_ = target;
  refreshingAction_ = std::move(action);
}

void MVRefreshComponent::beginRefreshing() {
  os::ui::View::animateWithDuration(MVRefreshFastAnimationDuration, [this] { setAlpha(1.0); });
  // Comes before the state change because setPullingPercent no longer touches the alpha once
  // isRefreshing is true.
  setPullingPercent(1.0);
  if (window()) {
    setState(MVRefreshStateRefreshing);
  } else if (state_ != MVRefreshStateRefreshing) {
    setState(MVRefreshStatePending);
    // Turned into refreshing when the control is drawn in a shown window.
    setNeedsDisplay();
  }
}

void MVRefreshComponent::beginRefreshingWithCompletionBlock(Block block) {
  // The block stays stored after it has run, so later refreshes call it too until it is replaced.
  beginCompletion_ = std::move(block);
  beginRefreshing();
}

void MVRefreshComponent::endRefreshing() { setState(MVRefreshStateIdle); }

void MVRefreshComponent::endRefreshingWithCompletionBlock(Block block) {
  // Stored before ending, so that the subclass finds it when its move to idle completes.
  endCompletion_ = std::move(block);
  endRefreshing();
}

void MVRefreshComponent::setPullingPercent(double pullingPercent) {
  // Stored even while refreshing; just the alpha is held back, so a refreshing control does not
  // fade as the list moves.
  pullingPercent_ = pullingPercent;
  if (isRefreshing()) return;
  if (automaticallyChangeAlpha_) setAlpha(pullingPercent);
}

void MVRefreshComponent::setAutomaticallyChangeAlpha(bool on) {
  automaticallyChangeAlpha_ = on;
  if (isRefreshing()) return;
  // Applies the choice at once: with a pull of 0.4, turning it on gives alpha 0.4 and turning it
  // off gives 1.
  setAlpha(on ? pullingPercent_ : 1.0);
}

void MVRefreshComponent::executeRefreshingCallback() {
  auto self = std::static_pointer_cast<MVRefreshComponent>(shared_from_this());
  os::dispatch::mainQueue()->async([self] {
    if (self->refreshingBlock_) self->refreshingBlock_();
    // The lock keeps the target alive for the call. A target that is gone, or lacks the named
    // operation, is skipped and the begin-completion block still runs.
    if (auto target = self->refreshingTarget_.lock()) {
      if (!self->refreshingAction_.empty() &&
          os::runtime::respondsToSelector(*target, self->refreshingAction_)) {
        os::runtime::perform(*target, self->refreshingAction_, {os::Value(self)});
      }
    }
    if (self->beginCompletion_) self->beginCompletion_();
  });
}
