// NavigationController (UINavigationController): a stack of controllers with
// a navigation bar. The top controller's view fills the navigation
// controller's view (under a translucent bar, below an opaque one); the bar
// shows the navigation items of the stack.
//
// Push and pop change the stack at once (topViewController answers the new
// top); animated transitions last kTransitionDuration on the clock, the new
// top gets will-appear at the start and did-appear at the end, the old one
// will/did-disappear, then the completion runs. Without animation all of it
// happens at once. A push or pop asked for during a transition waits for it
// to end (it is not lost). Completions always run, even when nothing moved.
//
// A controller made with a root installs it on first use (its view, its
// stack, a push, joining a parent) through pushViewController, so a subclass
// overriding push sees the root too.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "os/ui/GestureRecognizer.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/Presentation.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class NavigationController;

// UINavigationControllerDelegate (every operation optional).
class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationController_willShowViewController(NavigationController&, ViewController&,
                                                           bool /*animated*/) {}
  virtual void navigationController_didShowViewController(NavigationController&, ViewController&,
                                                          bool /*animated*/) {}
};

class NavigationController : public ViewController, public GestureRecognizerDelegate {
 public:
  static constexpr double kTransitionDuration = 0.35;
  using Completion = std::function<void()>;

  NavigationController();
  // initWithRootViewController:
  explicit NavigationController(ViewControllerPtr root);
  ~NavigationController() override;

  // --- the stack ---------------------------------------------------------------
  std::vector<ViewControllerPtr> viewControllers();
  void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false,
                          Completion completion = nullptr);
  ViewControllerPtr topViewController();
  // The controller presented by the navigation controller (the top of that
  // chain) when there is one, else the top controller.
  ViewControllerPtr visibleViewController();

  // Pushing a controller already in a stack is refused (logged).
  virtual void pushViewController(const ViewControllerPtr& controller, bool animated,
                                  Completion completion = nullptr);
  // The controller removed, or nullptr (the root stays).
  virtual ViewControllerPtr popViewControllerAnimated(bool animated,
                                                      Completion completion = nullptr);
  virtual std::vector<ViewControllerPtr> popToRootViewControllerAnimated(
      bool animated, Completion completion = nullptr);
  virtual std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& controller,
                                                             bool animated,
                                                             Completion completion = nullptr);
  // True while a push or pop transition runs.
  bool isTransitioning() const { return transitioning_; }

  // --- the bar -----------------------------------------------------------------
  std::shared_ptr<NavigationBar> navigationBar();
  double topBarReachInWindow(const View& content) const override;
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // The edge-swipe pop recogniser (a pan on the navigation controller's view).
  // Its delegate is this controller unless replaced; the default refuses to
  // begin with one controller on the stack or during a transition.
  std::shared_ptr<GestureRecognizer> interactivePopGestureRecognizer();

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& d) { delegate_ = d; }

  // --- ViewController ------------------------------------------------------------
  void loadView() override;
  void viewDidLayoutSubviews() override;
  // Installs a pending root (subclasses overriding this call the base).
  void willMoveToParentViewController(ViewController* parent) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  std::string className() const override { return "UINavigationController"; }

 protected:
  // Updates the bar and the tab bar for the current stack (after a change).
  void stackDidChange();

 private:
  void adoptRoot();
  bool deferIfBusy(std::function<void()> work);
  void transition(const std::vector<ViewControllerPtr>& newStack, bool animated, bool isPush,
                  Completion completion);
  void finishTransition();
  Rect contentFrame() const;
  void layoutBar();
  void handlePopGesture(GestureRecognizer& recognizer);

  ViewControllerPtr pendingRoot_;
  std::vector<ViewControllerPtr> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<GestureRecognizer> popGesture_;
  ViewPtr container_;
  bool barHidden_ = false;
  bool transitioning_ = false;
  std::shared_ptr<int> transitionToken_;
  std::deque<std::function<void()>> waiting_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace os::ui
