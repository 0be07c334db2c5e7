// MVBaseVC: the base of the platform's full-screen controllers that live in
// a navigation controller (the login window, the cashier, the H5 pay page).
// It gives them a back button with the platform's arrow ("MV_nav_back" of
// ZURAR.bundle) that pops, or dismisses the whole navigation controller from
// its root; a black title label made anew each time the controller is about
// to appear (shown once setTitle is called); a way to hide the navigation
// bar; and the forms' keyboard habits: return closes the keyboard without a
// line break, a tap outside ends editing.
//
// Registered with os/runtime as "MVBaseVC" (superclass "UIViewController").
// Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

class MVBaseVC : public os::ui::ViewController, public os::ui::TextFieldDelegate {
 public:
  // Tag of the title view of SetBarTitleViewWithTitle on the navigation bar.
  static constexpr long kBarTitleViewTag = 10001;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Hides or shows the navigation controller's bar, without animation.
  void hiddenNavBar(bool hidden);
  // A clear 120 x 30 view tagged 10001 centred on the navigation bar: the
  // title (bold 20, centred, black) at (25, 0, 95, 30) and a 20 x 20 image
  // at its vertical centre; made the navigation item's title view.
  void SetBarTitleViewWithTitle(const std::string& title, const os::ui::ImagePtr& image);
  // The text into the title label, the label as the title view (nothing
  // before the controller first appeared: there is no label yet).
  void setTitle(std::string title) override;
  // The back button (a 30 x 25 button at (0, 2) in a 70 x 30 view).
  void createLeftItem();
  // A left item holding an empty view: no back button.
  void hiddenLeftBtn();
  // Back: no back button, no bar title view; dismisses the navigation
  // controller from its root, else pops the top controller (animated).
  // Subclasses (the cashier, the H5 pay page) override it.
  virtual void popAction();

  bool textField_shouldChangeCharactersInRange(os::ui::TextField& field, os::Range16 range,
                                               const std::string& replacement) override;
  bool textFieldShouldBeginEditing(os::ui::TextField&) override { return true; }
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  // The current title label (nullptr before the first appearance).
  const std::shared_ptr<os::ui::Label>& titleLabel() const { return titlelable; }

  std::string className() const override { return "MVBaseVC"; }

 protected:
  std::shared_ptr<os::ui::Label> titlelable;  // spelled so
};
