// MVNavigationController: the navigation controller of the platform's
// screens (the login window, every user-centre tab). Its bar has black
// titles, a white tint and a one-point "#f0f0f0" shadow; the interactive pop
// gesture asks the controller. Every push is animated whatever the caller
// asked, and a controller pushed onto a non-empty stack gets a 25 x 25 back
// button ("MV_nav_back.png") that pops it and hides the tab bar while shown.
//
// Registered with os/runtime as "MVNavigationController". Main queue only.
#pragma once

#include "os/ui/NavigationController.h"

class MVNavigationController : public os::ui::NavigationController {
 public:
  MVNavigationController() = default;
  explicit MVNavigationController(os::ui::ViewControllerPtr root)
      : NavigationController(std::move(root)) {}

  void viewDidLoad() override;
  void pushViewController(const os::ui::ViewControllerPtr& controller, bool animated,
                          Completion completion = nullptr) override;
  // The back button of a pushed controller, as its left bar button item.
  void addbackBtn(const os::ui::ViewControllerPtr& controller);
  // Pops the top controller, animated.
  void backBtnClick();

  std::string className() const override { return "MVNavigationController"; }
};
