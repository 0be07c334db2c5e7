// MVSuTabBarVC: the user centre, presented full screen by the floating
// button. Five tabs, each root in its own MVNavigationController: "我的"
// (scene "MVSuUserVC"), "福利" (MVUserCentrePages), "任务" (scene
// "MVSuWebVC" on the tasks page), "攻略" (MVUserCentrePages) and "客服"
// (scene "MVSuWebVC" on the customer-service page); tab images keep their
// own colours. A page that is not built yet is an empty controller.
//
//   addresses   built once at view load. The tasks page carries the user
//               name, the advertising identifier, the game id, the time
//               stamp T (whole seconds, taken once) and the sign: MD5 of
//               "username=<name>&appkey=oyddcta@!cgf&logintime=<T>" over
//               the raw values. The values are escaped as query components
//               in the addresses (an "&", "#", "=" or a space would break
//               them or add parameters); plain values stay byte for byte.
//   logout      the Mine page's logoutBlock: isShouldDismiss := YES, this
//               controller's logoutBlock (the floating button's), then a
//               dismissal sent to itself.
//   dismissal   one sent to the tab bar itself goes through only while it
//               presents another controller or once a logout started;
//               otherwise it is dropped, completion and all. Closing from a
//               tab (a dismissal sent to its navigation controller) does not
//               pass here.
//
// Portrait only, no rotation. Main queue only.
#pragma once

#include <functional>
#include <string>

#include "os/ui/TabBarController.h"

class MVSuTabBarVC : public os::ui::TabBarController {
 public:
  static constexpr const char* kStoryboard = "MVSuTabBarVC";
  static constexpr const char* kTasksAppKey = "oyddcta@!cgf";
  static constexpr const char* kTasksPath = "Agreement/rw";
  static constexpr const char* kCustomerServicePath = "sdkservicesdk/sdk_kefu_index";

  std::function<void()> logoutBlock;
  bool isShouldDismiss = false;

  void viewDidLoad() override;
  void addChildVcs();
  using os::ui::ViewController::addChildViewController;
  // Sets the page's tab item (title, images drawn in their own colours),
  // wraps it in a new MVNavigationController and adds that as a tab.
  void addChildViewController(const os::ui::ViewControllerPtr& controller, const std::string& title,
                              const std::string& image, const std::string& selectedImage);

  bool shouldAutorotate() const override { return false; }
  os::ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return os::ui::kInterfaceOrientationPortrait;
  }
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override;

  // The two page addresses from the session store, T being the time stamp.
  static std::string tasksAddress(const std::string& timeStamp);
  static std::string customerServiceAddress();

  std::string className() const override { return "MVSuTabBarVC"; }

 private:
  std::vector<os::ui::ViewControllerPtr> tabs_;
};
