#include "os/ui/ViewController.h"

#include <algorithm>

#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace os::ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
  if (view_) view_->setViewController(nullptr);
}

ViewPtr ViewController::view() {
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().bounds()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(const ViewPtr& view) {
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

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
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

void ViewController::addChildViewController(const ViewControllerPtr& child) {
  if (!child || child.get() == this) return;
  if (child->parentViewController().get() == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto self = std::static_pointer_cast<ViewController>(weak_from_this().lock());
  auto& siblings = parent->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto super = view_->superview()) return super;
  }
  return parent_.lock();
}

}  // namespace os::ui
