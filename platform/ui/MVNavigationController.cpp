/*
 * Styles the navigation bar once the view has loaded and gives pages pushed above the first one a
 * back button of its own. A push prepares the page before handing it to the base class, and a tap
 * on the button pops the top page.
 */
#include "platform/ui/MVNavigationController.h"

#include "os/runtime/ClassBuilder.h"
#include "os/text/AttributedString.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"

OS_RUNTIME_REGISTER(MVNavigationController) {
  os::runtime::ClassBuilder<MVNavigationController>("MVNavigationController",
                                                    "UINavigationController")
      .method("backBtnClick", [](MVNavigationController& c) { c.backBtnClick(); });
}

void MVNavigationController::viewDidLoad() {
  NavigationController::viewDidLoad();
  auto bar = navigationBar();
  bar->setTitleTextAttributes(
      {{os::text::kForegroundColorAttributeName, os::ui::Color::blackColor()}});
  bar->setShadowImage(
      UIImage_MVColor::imageWithColor(UIColor_XTExtention::colorWithHexString("#f0f0f0")));
  bar->setBarTintColor(os::ui::Color::whiteColor());
  if (auto pop = interactivePopGestureRecognizer()) {
    // shared_from_this needs the controller to be owned by a shared_ptr by the time its view
    // loads.
    pop->setDelegate(std::static_pointer_cast<os::ui::GestureRecognizerDelegate>(
        std::static_pointer_cast<MVNavigationController>(shared_from_this())));
  }
}

void MVNavigationController::pushViewController(const os::ui::ViewControllerPtr& controller,
                                                bool /*animated*/, Completion completion) {
  // The first page pushed on an empty stack is the root, with nothing to go back to, so it gets no
  // button. A null controller goes to the base class untouched.
  if (controller && !viewControllers().empty()) {
    addbackBtn(controller);
    os::ui::extras(*controller).hidesBottomBarWhenPushed = true;
  }
  // The push is animated whatever the caller passed.
  NavigationController::pushViewController(controller, true, std::move(completion));
}

void MVNavigationController::addbackBtn(const os::ui::ViewControllerPtr& controller) {
  auto back = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 25, 25));
  back->setImage(UIImage_MVColor::sdkImageNamed("MV_nav_back.png"), os::ui::kControlStateNormal);
  back->setAccessibilityIdentifier("MV_nav_back");
  // The closure ends up in a button held by a page on this controller's stack, so a strong pointer
  // would form a cycle and keep them all alive.
  std::weak_ptr<MVNavigationController> weak =
      std::static_pointer_cast<MVNavigationController>(shared_from_this());
  back->addTarget(
      this,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto self = weak.lock()) self->backBtnClick();
      },
      os::ui::kControlEventTouchUpInside);
  os::ui::navigationItem(*controller)
      ->setLeftBarButtonItem(std::make_shared<os::ui::BarButtonItem>(back));
}

void MVNavigationController::backBtnClick() { popViewControllerAnimated(true); }
