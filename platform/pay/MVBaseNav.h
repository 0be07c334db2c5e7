// MVBaseNav: the navigation controller the cashier is presented in; the
// cashier's H5 pay pages are pushed onto it. Its bar is white and, from the
// first one loaded on, every bar button item title of the application is
// black in the normal state (the appearance of UIBarButtonItem). Rotation is
// the top controller's decision.
//
// overrideGesture (nothing calls it) offers a swipe-back that starts
// anywhere on the screen: once per controller, the edge-swipe recogniser is
// switched off and a one-finger pan on the controller's view pops the top
// controller when it ends more than a third of the width to the right. The
// pan asks gestureRecognizerShouldBegin: never with the root alone, never
// during a transition.
//
// Registered with os/runtime as "MVBaseNav". Main queue only.
#pragma once

#include <memory>

#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"

class MVBaseNav : public os::ui::NavigationController {
 public:
  MVBaseNav() = default;
  explicit MVBaseNav(os::ui::ViewControllerPtr root) : NavigationController(std::move(root)) {}

  void viewDidLoad() override;
  // The bar button item appearance and the white bar.
  void initView();

  bool shouldAutorotate() const override;
  os::ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  os::ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

  // The full-screen swipe-back (see above).
  void overrideGesture();
  // The swipe-back recogniser (nullptr before overrideGesture).
  const std::shared_ptr<os::ui::PanGestureRecognizer>& swipeBackRecognizer() const {
    return swipeBack_;
  }
  bool gestureRecognizerShouldBegin(os::ui::GestureRecognizer& recognizer) override;

  std::string className() const override { return "MVBaseNav"; }

 private:
  os::ui::ViewControllerPtr lastController() const;

  std::shared_ptr<os::ui::Label> titleLabel;  // never set
  std::shared_ptr<os::ui::PanGestureRecognizer> swipeBack_;
};
