// ViewController: owns a view and its life cycle (UIViewController). The base
// loads the view on first use (loadView, then viewDidLoad), reports
// appearance (will/did appear and disappear) when its view enters or leaves
// a visible window or its parent's appearance changes, reports layout of its
// view, keeps child controllers and answers the orientation and status-bar
// questions. Navigation, tab bar, presentation and alerts build on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/Responder.h"
#include "os/ui/Types.h"
#include "os/ui/View.h"

namespace os::ui {

class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

class ViewController : public Responder {
 public:
  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // --- the view ----------------------------------------------------------------
  // The view, loaded on first use.
  ViewPtr view();
  void setView(const ViewPtr& view);
  ViewPtr viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { (void)view(); }
  // Makes the view: the default is a plain view of the main screen's size
  // with flexible width and height. Overrides call setView.
  virtual void loadView();
  virtual void viewDidLoad() {}

  // --- appearance --------------------------------------------------------------
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // Starts and ends an appearance change; will/did callbacks are called once
  // per real change and forwarded to children whose views are in this one's.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
  enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };
  AppearState appearState() const { return appearState_; }
  bool isVisible() const { return appearState_ == AppearState::Appeared; }

  // --- title -------------------------------------------------------------------
  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title) { title_ = std::move(title); }

  // --- orientation and status bar -------------------------------------------------
  virtual InterfaceOrientationMask supportedInterfaceOrientations() const {
    return kInterfaceOrientationMaskAllButUpsideDown;
  }
  virtual bool shouldAutorotate() const { return true; }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  // Applies this controller's status-bar wishes when it is a window's root.
  void setNeedsStatusBarAppearanceUpdate();

  // --- containment -------------------------------------------------------------
  ViewControllerPtr parentViewController() const { return parent_.lock(); }
  const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
  // Adds the child (calling its willMoveToParentViewController with this).
  void addChildViewController(const ViewControllerPtr& child);
  // Leaves the parent (calling didMoveToParentViewController with nullptr).
  void removeFromParentViewController();
  // How far from the window's top the bars this controller shows over its
  // content reach, for a view of that content (0: no bar over it). Views
  // under a bar count it in their safe area, as under the status bar.
  virtual double topBarReachInWindow(const View& /*content*/) const { return 0; }
  virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

  // --- dismissal ----------------------------------------------------------------
  // A dismissal sent to this controller (os::ui::dismissViewControllerAnimated
  // with this controller). The default performs it (os::ui::performDismissal);
  // a subclass may override it to refuse or defer it, and forwards to the
  // base to let it happen. A dismissal sent to a controller inside this one
  // does not pass through here.
  virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion);

  std::shared_ptr<Responder> nextResponder() const override;
  std::string className() const override { return "UIViewController"; }

  // Called by the view around its layout pass.
  void viewWillLayout() { viewWillLayoutSubviews(); }
  void viewDidLayout() { viewDidLayoutSubviews(); }

 private:
  ViewPtr view_;
  bool loadingView_ = false;
  std::string title_;
  std::weak_ptr<ViewController> parent_;
  std::vector<ViewControllerPtr> children_;
  AppearState appearState_ = AppearState::Disappeared;
  bool transitionAnimated_ = false;
};

}  // namespace os::ui
