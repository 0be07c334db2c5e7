// The road's user centre: the floating button, the Mine page and its forms,
// the tasks and customer-service tabs.
#include <memory>
#include <string>
#include <vector>

#include "app/road/Road.h"
#include "game/ViewController.h"
#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Geometry.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/ROZHelperBtn.h"

namespace road {

std::shared_ptr<MVSuTabBarVC> Road::userCentreTabBar() const {
  auto window = ROZWindowManager::topWindow();
  auto root = window ? window->rootViewController() : nullptr;
  return root ? std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root))
              : nullptr;
}

std::shared_ptr<MVSuUserVC> Road::openUserCentre() {
  auto button = ROZHelperBtn::shared();
  require(button && !button->isHidden(), "the floating button is not on the screen");
  tapView(button, "the floating button");
  os::testing::advance(os::ui::kPresentationDuration);
  require(userCentreTabBar() != nullptr, "the tap on the floating button opened no user centre");
  require(button->isHidden(), "the floating button stays shown over the user centre");
  auto tab = userCentreTab(0);
  auto mine = std::dynamic_pointer_cast<MVSuUserVC>(
      tab && !tab->viewControllers().empty() ? tab->viewControllers().front() : nullptr);
  require(mine != nullptr, "the first tab is not the Mine page");
  waitFor([&] { return !mine->dic().isNil(); }, "the profile reply");
  return mine;
}

std::shared_ptr<os::ui::NavigationController> Road::userCentreTab(std::size_t index) const {
  auto tabBar = userCentreTabBar();
  if (!tabBar || index >= tabBar->viewControllers().size()) return nullptr;
  return std::dynamic_pointer_cast<os::ui::NavigationController>(tabBar->viewControllers()[index]);
}

os::ui::ViewControllerPtr Road::userCentreTop(std::size_t index) const {
  auto tab = userCentreTab(index);
  return tab && !tab->viewControllers().empty() ? tab->viewControllers().back() : nullptr;
}

void Road::tapUserCentreTab(std::size_t index, const std::string& title) {
  auto tabBar = userCentreTabBar();
  auto bar = tabBar ? tabBar->tabBar() : nullptr;
  require(bar && index < bar->items().size(), "the tab bar has no tab \"" + title + "\"");
  tapView(bar->buttonForItem(bar->items()[index].get()), "the tab \"" + title + "\"");
  os::testing::runUntilIdle();
}

void Road::userCentreBack(std::size_t index, const std::string& what) {
  auto top = userCentreTop(index);
  auto item = top ? os::ui::navigationItem(*top)->leftBarButtonItem() : nullptr;
  tapView(item ? item->customView() : nullptr, "the back button of " + what);
  os::testing::advance(1);
}

void Road::requireUserCentreClosed() {
  os::testing::advance(os::ui::kPresentationDuration);
  require(userCentreTabBar() == nullptr, "the user centre did not close");
  auto button = ROZHelperBtn::shared();
  require(button && !button->isHidden(), "the floating button did not come back");
}

void Road::waitForWebPage(const std::shared_ptr<MVSuWebVC>& page, const std::string& what) {
  require(page != nullptr, "no web page for " + what);
  waitFor(
      [&] {
        auto web = page->webView.lock();
        return web && web->page().hasDocument() && !web->isLoading();
      },
      what);
  os::testing::advance(0.5);
}

void Road::userCentre() {
  // The floating button shows after the login; dropped near the left edge,
  // it docks there.
  auto button = ROZHelperBtn::shared();
  require(button && !button->isHidden() && button->window() != nullptr,
          "the floating button is not on the screen");
  const os::ui::Point rest = button->center();
  const double middle = button->window()->bounds().size.height / 2;
  require(os::testing::dragOnScreen({{rest.x - 15, rest.y}, {40, middle}, {40, middle}}),
          "the drag of the floating button did not land");
  os::testing::advance(1);
  require(button->center().x <= button->bounds().size.width / 2,
          "the floating button did not dock at the left edge (centre x " +
              std::to_string(button->center().x) + ")");
  screen("floating-button");

  // A tap opens the user centre on its Mine page, with the stand-in's
  // profile and its pictures.
  const std::size_t profiles = platform_.apiRequestCount("sdkhome/index");
  auto mine = openUserCentre();
  require(platform_.apiRequestCount("sdkhome/index") > profiles,
          "no profile request (sdkhome/index)");
  auto tabBar = userCentreTabBar();
  const auto tabs = tabBar->viewControllers();
  require(tabs.size() == 5, "the user centre has " + std::to_string(tabs.size()) + " tabs, not 5");
  waitFor([&] { return images_.requestsTo("/avatar.png").size() >= 1; }, "the avatar's request");
  waitForReplies("the Mine page's pictures");
  os::testing::advance(1);
  require(mine->nickL.lock() && mine->nickL.lock()->text() == kNickname,
          "the Mine page does not show the nickname " + std::string(kNickname));
  screen("mine-page");

  // Binding the phone with the stand-in's code.
  auto askCode = [&](const os::ui::ViewPtr& form) {
    const auto before = platform_.smsCode(kPhone);
    tapText(form, "获取验证码");
    waitFor([&] { return platform_.smsCode(kPhone) && platform_.smsCode(kPhone) != before; },
            "the SMS code for " + std::string(kPhone));
    return *platform_.smsCode(kPhone);
  };
  mine->showBangView();
  auto bang = mine->bangView();
  require(bang->superview() != nullptr, "the bind form did not show");
  type(bang->numF, kPhone, "the bind form's phone field");
  type(bang->codeF, askCode(bang), "the bind form's code field");
  screen("bind-form");
  tapText(bang, "确定绑定");
  waitFor([&] { return mine->isBang(); }, "the phone to be bound");
  require(bang->superview() == nullptr, "the bind form stays open after binding");

  // The unbind form (the phone is bound now) and the reset-password form,
  // each closed again.
  mine->showBangView();
  auto jie = mine->jieView();
  require(jie->superview() != nullptr, "the unbind form did not show");
  os::testing::advance(0.5);
  screen("unbind-form");
  tapText(jie, "×");
  require(jie->superview() == nullptr, "the unbind form did not close");
  mine->showForgetView();
  auto forget = mine->forgetView();
  require(forget->superview() != nullptr, "the reset-password form did not show");
  os::testing::advance(0.5);
  screen("reset-password-form");
  tapText(forget, "×");
  require(forget->superview() == nullptr, "the reset-password form did not close");

  // The tasks and customer-service tabs.
  const std::vector<std::pair<std::size_t, const char*>> webTabs = {{2, "任务"}, {4, "客服"}};
  for (const auto& [index, title] : webTabs) {
    tapUserCentreTab(index, title);
    require(tabBar->selectedIndex() == index,
            std::string("the tab \"") + title + "\" is not shown");
    waitForWebPage(std::dynamic_pointer_cast<MVSuWebVC>(userCentreTop(index)),
                   std::string("the page of the tab \"") + title + "\"");
    screen(index == 2 ? "tasks-page" : "customer-service-page");
  }

  // The chatbot page from the Mine page's shortcut.
  tapUserCentreTab(0, "我的");
  auto shortcuts = mine->btnsView.lock();
  require(shortcuts != nullptr, "the Mine page has no shortcuts");
  tapView(shortcuts->viewWithTag(12), "the chatbot shortcut");
  os::testing::advance(os::ui::kPresentationDuration);
  auto mineNav = userCentreTab(0);
  require(mineNav && mineNav->viewControllers().size() == 2, "the chatbot page was not pushed");
  waitFor([&] { return !chatbot_.visits().empty(); }, "the chatbot page's request");
  waitForWebPage(std::dynamic_pointer_cast<MVSuWebVC>(mineNav->viewControllers().back()),
                 "the chatbot page's load");
  screen("chatbot-page");
  tapView(os::testing::findViewByAccessibilityIdentifier("MV_nav_back"), "the back button");
  os::testing::advance(os::ui::kPresentationDuration);
  require(mineNav->viewControllers().size() == 1, "the chatbot page did not go back");

  // Closing the user centre brings the button back.
  tapView(os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.close"),
          "the user centre's close button");
  requireUserCentreClosed();
  os::testing::advance(30);  // the forms' code countdowns end
}

// --- heartbeat stop ---------------------------------------------------------------------

}  // namespace road
