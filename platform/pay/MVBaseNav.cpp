/*
 * A navigation controller that passes rotation questions to the last controller on its stack and
 * falls back to the base class when the stack is empty. Bar colours are set once the view has
 * loaded. Calling overrideGesture swaps the edge swipe for a pan across the whole view, with this
 * object as the delegate that decides whether the pan may begin.
 */
#include "platform/pay/MVBaseNav.h"

#include "os/runtime/ClassBuilder.h"
#include "os/text/AttributedString.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationBar.h"

OS_RUNTIME_REGISTER(MVBaseNav) {
  os::runtime::ClassBuilder<MVBaseNav>("MVBaseNav", "UINavigationController");
}

void MVBaseNav::viewDidLoad() {
  NavigationController::viewDidLoad();
  initView();
}

void MVBaseNav::initView() {
  os::ui::BarButtonItem::setAppearanceTitleTextAttributes(
      {{os::text::kForegroundColorAttributeName, os::ui::Color::blackColor()}},
      os::ui::kControlStateNormal);
  navigationBar()->setBarTintColor(os::ui::Color::whiteColor());
}

os::ui::ViewControllerPtr MVBaseNav::lastController() const {
  auto controllers = const_cast<MVBaseNav*>(this)->viewControllers();
  return controllers.empty() ? nullptr : controllers.back();
}

bool MVBaseNav::shouldAutorotate() const {
  auto top = lastController();
  return top ? top->shouldAutorotate() : NavigationController::shouldAutorotate();
}

os::ui::InterfaceOrientationMask MVBaseNav::supportedInterfaceOrientations() const {
  auto top = lastController();
  return top ? top->supportedInterfaceOrientations()
             : NavigationController::supportedInterfaceOrientations();
}

os::ui::InterfaceOrientation MVBaseNav::preferredInterfaceOrientationForPresentation() const {
  auto top = lastController();
  return top ? top->preferredInterfaceOrientationForPresentation()
             : NavigationController::preferredInterfaceOrientationForPresentation();
}

void MVBaseNav::overrideGesture() {
  // A second call would otherwise add another recognizer to the view.
  if (swipeBack_) return;
  if (auto edge = interactivePopGestureRecognizer()) edge->setEnabled(false);
  // This object holds the recognizer, which holds the callback, so a strong capture would keep all
  // of them alive.
  std::weak_ptr<MVBaseNav> weak = std::static_pointer_cast<MVBaseNav>(shared_from_this());
  swipeBack_ =
      std::make_shared<os::ui::PanGestureRecognizer>([weak](os::ui::GestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (!self || recognizer.state() != os::ui::GestureRecognizerState::Ended) return;
        auto view = self->viewIfLoaded();
        if (!view) return;
        auto& pan = static_cast<os::ui::PanGestureRecognizer&>(recognizer);
        // On a view 390 wide the pan must end more than 130 to the right; a leftward pan has a
        // negative x and does not pop.
        if (pan.translationInView(view.get()).x > view->bounds().size.width / 3) {
          self->popViewControllerAnimated(true);
        }
      });
  swipeBack_->maximumNumberOfTouches = 1;
  swipeBack_->setDelegate(std::static_pointer_cast<os::ui::GestureRecognizerDelegate>(
      std::static_pointer_cast<MVBaseNav>(shared_from_this())));
  view()->addGestureRecognizer(swipeBack_);
}

bool MVBaseNav::gestureRecognizerShouldBegin(os::ui::GestureRecognizer&) {
  // With only the root controller on the stack there is nothing to pop.
  if (viewControllers().size() == 1) return false;
  return !isTransitioning();
}
