/*
 * Turns each request to change the stack into a complete new list of controllers and hands it to
 * transition(), the one place that assigns stack_. There the parent links, appearance calls, view
 * swap, delegate calls and completion run in a fixed order, either at once or around a timed
 * slide. While a slide runs, transitioning_ makes further requests queue in waiting_, and
 * finishTransition() replays them. stackDidChange() copies the stack into the bar, whose frame in
 * turn decides contentFrame(). The controller must be owned by a shared_ptr before its stack
 * changes, because transition() dereferences the pointer it gets from weak_from_this().
 */
#include "os/ui/NavigationController.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {
bool contains(const std::vector<ViewControllerPtr>& list, const ViewControllerPtr& c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}
}  // namespace

NavigationController::NavigationController() = default;

// The root is only stored here: weak_from_this() is still empty during construction, and a virtual
// push would not reach a subclass override.
NavigationController::NavigationController(ViewControllerPtr root)
    : pendingRoot_(std::move(root)) {}

NavigationController::~NavigationController() = default;

void NavigationController::adoptRoot() {
  if (!pendingRoot_) return;
  // pendingRoot_ is emptied before the push because pushViewController() calls adoptRoot() again;
  // with the root still set, the two would recurse without end.
  auto root = std::move(pendingRoot_);
  pendingRoot_.reset();
  pushViewController(root, false);
}

// Returns true when the work was queued, and the caller must then return without touching the
// stack. The queued work calls the public method afresh, so its checks run against the stack as it
// is at that later time.
bool NavigationController::deferIfBusy(std::function<void()> work) {
  if (!transitioning_) return false;
  waiting_.push_back(std::move(work));
  return true;
}

// --- the stack -------------------------------------------------------------------------

std::vector<ViewControllerPtr> NavigationController::viewControllers() {
  adoptRoot();
  return stack_;
}

ViewControllerPtr NavigationController::topViewController() {
  adoptRoot();
  return stack_.empty() ? nullptr : stack_.back();
}

ViewControllerPtr NavigationController::visibleViewController() {
  if (auto presented = presentedViewController(*this)) return topPresentedViewController(presented);
  return topViewController();
}

void NavigationController::pushViewController(const ViewControllerPtr& controller, bool animated,
                                              Completion completion) {
  OS_DCHECK_ON_MAIN();
  adoptRoot();
  // The queued closure holds this strong pointer, so the controller stays alive until its turn
  // comes.
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  if (deferIfBusy([self, controller, animated, completion] {
        self->pushViewController(controller, animated, completion);
      })) {
    return;
  }
  if (!controller || controller.get() == this || contains(stack_, controller)) {
    os::log("Warning: pushing %@ that is already in the navigation stack is not supported",
            controller ? controller->className() : std::string("nil"));
    if (completion) completion();
    return;
  }
  auto next = stack_;
  next.push_back(controller);
  transition(next, animated, true, std::move(completion));
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated,
                                                                  Completion completion) {
  OS_DCHECK_ON_MAIN();
  adoptRoot();
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  if (deferIfBusy([self, animated, completion] {
        self->popViewControllerAnimated(animated, completion);
      })) {
    // A queued pop has removed nothing yet, so nullptr here does not mean that the stack will stay
    // as it is.
    return nullptr;
  }
  if (stack_.size() < 2) {
    if (completion) completion();
    return nullptr;
  }
  auto popped = stack_.back();
  auto next = stack_;
  next.pop_back();
  transition(next, animated, false, std::move(completion));
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(
    bool animated, Completion completion) {
  OS_DCHECK_ON_MAIN();
  adoptRoot();
  if (stack_.empty()) {
    if (completion) completion();
    return {};
  }
  // No busy check is needed here since popToViewController() makes its own. The root is picked
  // now, so a queued call looks for this same controller later.
  return popToViewController(stack_.front(), animated, std::move(completion));
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(
    const ViewControllerPtr& controller, bool animated, Completion completion) {
  OS_DCHECK_ON_MAIN();
  adoptRoot();
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  if (deferIfBusy([self, controller, animated, completion] {
        self->popToViewController(controller, animated, completion);
      })) {
    return {};
  }
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  // A controller that is not in the stack, or is already its top, leaves nothing to pop.
  if (it == stack_.end() || it + 1 == stack_.end()) {
    if (completion) completion();
    return {};
  }
  // The target stays and everything above it goes: with [A, B, C, D] and target B, popped is [C,
  // D] and next is [A, B].
  std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
  std::vector<ViewControllerPtr> next(stack_.begin(), it + 1);
  transition(next, animated, false, std::move(completion));
  return popped;
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> controllers,
                                              bool animated, Completion completion) {
  OS_DCHECK_ON_MAIN();
  // An explicit stack replaces a root that was not yet installed; left in place, that root would
  // be pushed on top by the next adoptRoot().
  pendingRoot_.reset();
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  if (deferIfBusy([self, controllers, animated, completion] {
        self->setViewControllers(controllers, animated, completion);
      })) {
    return;
  }
  // Duplicates and nulls are dropped (each controller once, first place).
  std::vector<ViewControllerPtr> next;
  for (auto& c : controllers) {
    if (c && c.get() != this && !contains(next, c)) next.push_back(c);
  }
  // The direction follows the new top: from [A, B], going to [A, C] is a push because C is new,
  // while going to [A] is a pop. The empty test comes first because back() on an empty vector is
  // undefined.
  bool isPush = next.empty() || !contains(stack_, next.back());
  transition(next, animated, isPush, std::move(completion));
}

// --- transitions ---------------------------------------------------------------------------

Rect NavigationController::contentFrame() const {
  auto v = viewIfLoaded();
  if (!v) return Rect();
  Rect b = v->bounds();
  // An opaque bar takes its space from the content: a bar at y 20 and 44 high in a 320 x 480 view
  // gives (0, 64, 320, 416). The height is clamped at 0 for views shorter than the bar's bottom
  // edge.
  if (bar_ && !barHidden_ && !bar_->isTranslucent()) {
    double bottom = bar_->frame().origin.y + bar_->frame().size.height;
    return Rect(0, bottom, b.size.width, std::max(0.0, b.size.height - bottom));
  }
  return b;
}

void NavigationController::transition(const std::vector<ViewControllerPtr>& next, bool animated,
                                      bool isPush, Completion completion) {
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  auto old = stack_;
  ViewControllerPtr oldTop = old.empty() ? nullptr : old.back();
  ViewControllerPtr newTop = next.empty() ? nullptr : next.back();
  std::vector<ViewControllerPtr> added, removed;
  for (auto& c : next) {
    if (!contains(old, c)) added.push_back(c);
  }
  for (auto& c : old) {
    if (!contains(next, c)) removed.push_back(c);
  }
  // New controllers get their parent before their views are asked for. Those leaving are only told
  // of the move here; they stay children until end() has finished their disappearance.
  for (auto& c : added) addChildViewController(c);
  for (auto& c : removed) c->willMoveToParentViewController(nullptr);
  // Set before any delegate or appearance call, so code called from those already sees the new
  // stack.
  stack_ = next;

  auto view = viewIfLoaded();
  bool onScreen =
      view && (appearState() == AppearState::Appeared || appearState() == AppearState::Appearing);
  bool changesTop = oldTop != newTop;
  // Past this line, animated implies a loaded view in a window and two different tops, so the
  // slide code below can use container_ and newView without null checks.
  animated = animated && onScreen && changesTop && oldTop && newTop && view->window();

  // viewIfLoaded() avoids building the old top's view just to remove it.
  ViewPtr oldView = oldTop ? oldTop->viewIfLoaded() : nullptr;
  ViewPtr newView;
  if (view && changesTop && newTop) {
    newView = newTop->view();
    if (auto d = delegate())
      d->navigationController_willShowViewController(*this, *newTop, animated);
    if (onScreen) {
      if (oldTop) oldTop->beginAppearanceTransition(false, animated);
      newTop->beginAppearanceTransition(true, animated);
    }
    newView->setFrame(contentFrame());
    newView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    // On a pop the new view goes beneath the old one, which then slides away to uncover it; on a
    // push it goes on top.
    if (oldView && oldView->superview() == container_ && !isPush) {
      container_->insertSubviewBelow(newView, oldView.get());
    } else {
      container_->addSubview(newView);
    }
  } else if (view && changesTop && onScreen && oldTop) {
    // The stack was emptied on screen, so the old top disappears and nothing takes its place.
    oldTop->beginAppearanceTransition(false, animated);
  }
  stackDidChange();

  // The second half of the transition, shared by both paths. It captures the controllers and views
  // by value, so they live until it has run even though stack_ has dropped some of them.
  auto end = [self, oldTop, newTop, oldView, newView, removed, added, onScreen, changesTop,
              animated, completion] {
    auto& nav = *self;
    if (changesTop && oldView && oldView->superview() == nav.container_) {
      oldView->removeFromSuperview();
      // A slide leaves the old view shifted sideways, so its frame is reset once it is out of the
      // hierarchy, ready for being shown again.
      oldView->setFrame(nav.container_->bounds());
    }
    if (newView) newView->setFrame(nav.contentFrame());
    if (onScreen && changesTop) {
      if (oldTop) oldTop->endAppearanceTransition();
      if (newTop) newTop->endAppearanceTransition();
    }
    for (auto& c : removed) c->removeFromParentViewController();
    for (auto& c : added) c->didMoveToParentViewController(&nav);
    if (changesTop && newTop && nav.isViewLoaded()) {
      if (auto d = nav.delegate())
        d->navigationController_didShowViewController(nav, *newTop, animated);
    }
    // Runs last, after the parent links and did-show. In an animated transition transitioning_ is
    // still true here, so a push made by the completion is queued and then run by
    // finishTransition().
    if (completion) completion();
  };

  if (!animated) {
    end();
    return;
  }
  // Slide the new view in from the right (push) or the old one out to the
  // right (pop); the clock decides when it ends.
  double w = container_->bounds().size.width;
  Rect target = contentFrame();
  // With a width of 320 and content at x 0, a push brings the new view from 320 to 0 while the old
  // one moves to about -107. A pop is the reverse: the new view starts at about -107 and the old
  // one leaves to 320.
  if (isPush) {
    newView->setFrame(
        Rect(target.origin.x + w, target.origin.y, target.size.width, target.size.height));
  } else {
    newView->setFrame(
        Rect(target.origin.x - w / 3, target.origin.y, target.size.width, target.size.height));
  }
  View::animateWithDuration(kTransitionDuration, [newView, oldView, target, w, isPush] {
    newView->setFrame(target);
    if (oldView) {
      Rect f = oldView->frame();
      oldView->setFrame(Rect(isPush ? -w / 3 : w, f.origin.y, f.size.width, f.size.height));
    }
  });
  transitioning_ = true;
  dispatch::mainQueue()->after(kTransitionDuration, [self, end] {
    end();
    self->finishTransition();
  });
}

void NavigationController::finishTransition() {
  transitioning_ = false;
  // Runs queued requests in order, but stops as soon as one starts a slide of its own; the rest
  // wait for that slide's end. With a push and a pop queued, both animated, the pop starts after
  // the push has finished. Each entry leaves the queue before it runs, so it cannot be run twice.
  while (!transitioning_ && !waiting_.empty()) {
    auto work = std::move(waiting_.front());
    waiting_.pop_front();
    work();
  }
}

void NavigationController::stackDidChange() {
  if (bar_) {
    std::vector<NavigationItemPtr> items;
    std::vector<std::string> titles;
    // Items and titles are built in the same order, since the bar matches a fallback title to its
    // item by index.
    for (auto& c : stack_) {
      items.push_back(navigationItem(*c));
      titles.push_back(c->title());
    }
    bar_->setItems(std::move(items));
    // The bar is owned by this controller and keeps the handler, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<NavigationController> weak =
        std::static_pointer_cast<NavigationController>(weak_from_this().lock());
    bar_->setBackHandler([weak] {
      if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
    });
    bar_->setTitleFallbacks(std::move(titles));
  }
  if (auto tab = tabBarController(*this)) tab->updateTabBarVisibility();
}

// --- the bar -------------------------------------------------------------------------------

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    // The screen width is a first guess that layoutBar() replaces once the view exists.
    bar_ = std::make_shared<NavigationBar>(
        Rect(0, 0, Screen::mainScreen().bounds().size.width, NavigationBar::kHeight));
    bar_->setAutoresizingMask(kAutoresizingFlexibleWidth);
    bar_->setHidden(barHidden_);
    // The stack may be older than the bar, and earlier calls skipped the bar part while bar_ was
    // null, so the items are filled in now.
    stackDidChange();
  }
  return bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  // Kept even without a bar, so that one created later starts with the right state. layoutBar()
  // then resizes the top view, because contentFrame() depends on this flag.
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  layoutBar();
}

std::shared_ptr<GestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
  loadViewIfNeeded();
  return popGesture_;
}

bool NavigationController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == popGesture_.get()) return stack_.size() > 1 && !transitioning_;
  return true;
}

void NavigationController::handlePopGesture(GestureRecognizer& recognizer) {
  if (recognizer.state() != GestureRecognizerState::Ended) return;
  auto pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
  auto v = viewIfLoaded();
  if (!pan || !v) return;
  // The pop starts when the finger lifts, after a rightward drag of more than 30% of the width:
  // over 96 in a 320 wide view. A leftward drag gives a negative x and does not pass.
  if (pan->translationInView(v).x > v->bounds().size.width * 0.3) popViewControllerAnimated(true);
}

// --- ViewController ------------------------------------------------------------------------

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  v->setBackgroundColor(Color::whiteColor());
  container_ = std::make_shared<View>(v->bounds());
  container_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // The container goes in before the bar, so content views stay beneath the bar.
  v->addSubview(container_);
  v->addSubview(navigationBar());
  auto self = std::static_pointer_cast<NavigationController>(weak_from_this().lock());
  std::weak_ptr<NavigationController> weak = self;
  // The recogniser is held by this controller, so its callback takes a weak pointer to avoid an
  // ownership cycle.
  popGesture_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& r) {
    if (auto nav = weak.lock()) nav->handlePopGesture(r);
  });
  if (self) popGesture_->setDelegate(self);
  v->addGestureRecognizer(popGesture_);
  // The view must be set before the next two calls: layoutBar() and transition() both go through
  // viewIfLoaded() and would skip their view work without it.
  setView(v);
  layoutBar();
  adoptRoot();
  // The top controller's view (the stack may have been set before the view).
  if (!stack_.empty() && stack_.back()->viewIfLoaded() &&
      stack_.back()->viewIfLoaded()->superview() == container_) {
    return;
  }
  // Reached when the stack was filled before the view existed: transition() placed no view then,
  // so the top one is added here.
  if (!stack_.empty()) {
    auto top = stack_.back()->view();
    top->setFrame(contentFrame());
    top->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    container_->addSubview(top);
  }
}

void NavigationController::layoutBar() {
  auto v = viewIfLoaded();
  if (!v || !bar_) return;
  double top = v->safeAreaInsets().top;
  // Without a safe area inset the bar sits below the status bar: a status bar 20 high puts the bar
  // at y 20 and its bottom edge at 64.
  if (top <= 0) top = Application::sharedInstance().statusBarFrame().size.height;
  bar_->setFrame(Rect(0, top, v->bounds().size.width, NavigationBar::kHeight));
  // The bar's frame is set first because contentFrame() reads it. During a slide the top view is
  // left alone, as the animation is moving it and end() sets its final frame.
  if (!transitioning_ && !stack_.empty()) {
    if (auto tv = stack_.back()->viewIfLoaded(); tv && tv->superview() == container_) {
      tv->setFrame(contentFrame());
    }
  }
}

double NavigationController::topBarReachInWindow(const View& content) const {
  // Content outside the container, or with no bar showing, has nothing reaching over it, hence 0.
  // Otherwise the result is the bar's bottom edge in window coordinates, not in those of the
  // content.
  if (!bar_ || barHidden_ || bar_->isHidden() || !container_ ||
      !content.isDescendantOfView(container_.get()))
    return 0;
  const Rect bar = bar_->convertRectToView(bar_->bounds(), static_cast<const View*>(nullptr));
  return graphics::maxY(bar);
}

void NavigationController::willMoveToParentViewController(ViewController*) { adoptRoot(); }

void NavigationController::viewDidLayoutSubviews() {
  layoutBar();
  // Rereads items and titles on each layout pass, so a title changed without a push or pop still
  // reaches the bar.
  stackDidChange();
}

}  // namespace os::ui
