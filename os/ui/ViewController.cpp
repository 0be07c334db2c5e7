/*
 * Loads a controller's view on demand, moves the controller through its appearance states and
 * links it to parents and children. Loading goes through view(), which prefers a view left by a
 * scene, then loadView, then a plain view, and calls viewDidLoad last. Scene views wait in a
 * process-wide table keyed by controller address; view() takes them out and the destructor drops
 * leftovers. Back links come from weak_from_this, so a controller must be owned by a shared_ptr
 * for its view and children to find it.
 */
#include "os/ui/ViewController.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Application.h"
#include "os/ui/Autoresizing.h"
#include "os/ui/PendingSceneView.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {

// Views that scenes made for controllers whose views are not loaded yet.
// Controllers may be released on any thread, hence the lock.
struct PendingSceneViews {
  std::mutex mutex;
  // The key does not keep the controller alive, so an entry has to go before the address can be
  // reused; the view itself is owned here.
  std::unordered_map<const ViewController*, ViewPtr> views;
};

PendingSceneViews& pendingSceneViews() {
  static NoDestructor<PendingSceneViews> pending;
  return *pending;
}

}  // namespace

namespace detail {

// A null view drops the entry, and does nothing if there is none; a non-null one is added or takes
// the place of the earlier view.
void setPendingSceneView(const ViewController& controller, ViewPtr view) {
  auto& pending = pendingSceneViews();
  ViewPtr replaced;  // released after the lock: a view's teardown may release controllers
  // Locals are destroyed in reverse order, so declaring the lock after replaced unlocks the mutex
  // before the old view is released.
  std::lock_guard lock(pending.mutex);
  auto it = pending.views.find(&controller);
  if (it != pending.views.end()) {
    replaced = std::move(it->second);
    if (view) {
      it->second = std::move(view);
    } else {
      pending.views.erase(it);
    }
  } else if (view) {
    pending.views.emplace(&controller, std::move(view));
  }
}

// Ownership moves to the caller and the entry is erased, so a second call returns null.
ViewPtr takePendingSceneView(const ViewController& controller) {
  auto& pending = pendingSceneViews();
  std::lock_guard lock(pending.mutex);
  auto it = pending.views.find(&controller);
  if (it == pending.views.end()) return nullptr;
  ViewPtr view = std::move(it->second);
  pending.views.erase(it);
  return view;
}

}  // namespace detail

ViewController::ViewController() = default;

ViewController::~ViewController() {
  detail::setPendingSceneView(*this, nullptr);
  // The view may be held elsewhere and outlive the controller, so its back link is cleared.
  if (view_) view_->setViewController(nullptr);
}

ViewPtr ViewController::view() {
  OS_DCHECK_ON_MAIN();
  // The flag stops recursion: if loadView calls view() before setting one, the inner call returns
  // null instead of loading again.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    if (ViewPtr scene = detail::takePendingSceneView(*this)) {
      // A scene is laid out on a canvas (its view's frame as written); on
      // this screen the view resizes from the canvas as its autoresizing
      // mask says, and its subviews follow theirs.
      const Rect canvas = scene->frame();
      // The canvas reaches from (0, 0) to the frame's far corner. A frame of (0, 20, 320, 460)
      // gives 320x480, with a top margin of 20 and none at the right or bottom.
      const Size canvasSize{canvas.origin.x + canvas.size.width,
                            canvas.origin.y + canvas.size.height};
      scene->setFrame(detail::autoresizedFrame(canvas, scene->autoresizingMask(), canvasSize,
                                               Screen::mainScreen().bounds().size));
      setView(scene);
    } else {
      loadView();
    }
    // Covers a loadView override that set no view, so viewDidLoad starts with one in place.
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().bounds()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

// The old view is unlinked before the new one is linked. Setting null unloads the view, so the
// next view() call loads again and repeats viewDidLoad.
void ViewController::setView(const ViewPtr& view) {
  OS_DCHECK_ON_MAIN();
  if (view_ == view) return;
  if (view_) view_->setViewController(nullptr);
  view_ = view;
  if (view_) {
    view_->setViewController(std::static_pointer_cast<ViewController>(weak_from_this().lock()));
  }
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  setView(v);
}

// A repeated call in the same direction is ignored, but a reversal is accepted: Disappearing can
// go straight to Appearing. The state changes before the callback, so a nested call in the same
// direction returns early.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  OS_DCHECK_ON_MAIN();
  // Keeps the controller alive if a callback drops its last other owner.
  auto keep = weak_from_this().lock();
  if (isAppearing) {
    if (appearState_ == AppearState::Appeared || appearState_ == AppearState::Appearing) return;
    appearState_ = AppearState::Appearing;
    transitionAnimated_ = animated;
    loadViewIfNeeded();
    viewWillAppear(animated);
  } else {
    if (appearState_ == AppearState::Disappeared || appearState_ == AppearState::Disappearing) {
      return;
    }
    appearState_ = AppearState::Disappearing;
    transitionAnimated_ = animated;
    viewWillDisappear(animated);
  }
  if (shouldAutomaticallyForwardAppearanceMethods()) {
    // Iterates over a copy, because a child's callback may add or remove children.
    auto children = children_;
    for (auto& child : children) {
      auto v = child->viewIfLoaded();
      if (v && view_ && v->isDescendantOfView(view_.get())) {
        child->beginAppearanceTransition(isAppearing, animated);
      }
    }
  }
}

void ViewController::endAppearanceTransition() {
  OS_DCHECK_ON_MAIN();
  auto keep = weak_from_this().lock();
  bool animated = transitionAnimated_;
  if (appearState_ == AppearState::Appearing) {
    appearState_ = AppearState::Appeared;
    viewDidAppear(animated);
  } else if (appearState_ == AppearState::Disappearing) {
    appearState_ = AppearState::Disappeared;
    viewDidDisappear(animated);
  } else {
    return;
  }
  if (shouldAutomaticallyForwardAppearanceMethods()) {
    auto children = children_;
    // Children are not filtered by view here: one without a transition under way returns early
    // from its own call.
    for (auto& child : children) child->endAppearanceTransition();
  }
}

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
  return Application::sharedInstance().statusBarOrientation();
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  auto self = weak_from_this().lock();
  for (auto& w : Window::allWindows()) {
    if (w->rootViewController().get() == this) {
      auto& app = Application::sharedInstance();
      app.setStatusBarHidden(prefersStatusBarHidden());
      app.setStatusBarStyle(preferredStatusBarStyle());
      return;
    }
  }
}

// Null, the controller itself and an existing child are ignored. The child leaves its old parent
// first, and its will hook runs before either new link is set.
void ViewController::addChildViewController(const ViewControllerPtr& child) {
  OS_DCHECK_ON_MAIN();
  if (!child || child.get() == this) return;
  if (child->parentViewController().get() == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

void ViewController::removeFromParentViewController() {
  OS_DCHECK_ON_MAIN();
  auto parent = parent_.lock();
  if (!parent) return;
  // The parent's list may hold the last reference, so self keeps the controller alive through the
  // erase and the hook. Both links are gone by the time the hook runs.
  auto self = std::static_pointer_cast<ViewController>(weak_from_this().lock());
  auto& siblings = parent->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

// Events go to the view's superview first; without one they go to the parent, or to null if that
// is gone.
std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto super = view_->superview()) return super;
  }
  return parent_.lock();
}

}  // namespace os::ui
