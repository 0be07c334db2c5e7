// The game host fixture with the platform's own files and the platform API
// stand-in (as the account server): the application launched as the program
// entry launches it, with a device folder of the test's own, and the page's
// "login" bringing up the real login window.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Geometry.h"
#include "os/testing/UI.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/MVPwdLoginView.h"
#include "platform/account/MVSubView.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace e2e {

// The platform's files in the application bundle: MV.plist, the channel
// folder and the assembled ZURAR.bundle (login window and cashier).
inline void installPlatformFiles(const fs::path& bundle) {
  fs::copy_file(fs::path(sourceDir()) / "resources" / "MV.plist", bundle / "MV.plist");
  fs::copy(fs::path(sourceDir()) / "resources" / "MVAppInfo", bundle / "MVAppInfo",
           fs::copy_options::recursive);
  const char* binary = std::getenv("GH_BINARY_DIR");
  const fs::path zurar =
      fs::path(binary ? binary : ".") / "platform/ui/refresh/bundle/ZURAR.bundle";
  ASSERT_TRUE(fs::is_directory(zurar)) << "ZURAR.bundle not built (GH_BINARY_DIR)";
  fs::create_directories(bundle / "ZURAR.bundle");
  for (const auto& entry : fs::directory_iterator(zurar)) {
    fs::create_symlink(entry.path(), bundle / "ZURAR.bundle" / entry.path().filename());
  }
}

class PlatformLoginFixture : public GameHostFixture {
 protected:
  using GameHostFixture::GameHostFixture;

  void TearDown() override {
    closeWindow();
    os::testing::discardPendingWork();
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
    GameHostFixture::TearDown();
    os::foundation::Environment::setDevicePath(devicePath_);
    os::foundation::UserDefaults::resetStandardUserDefaults();
  }

  // The platform's files in the application bundle: MV.plist, the channel
  // folder and the assembled ZURAR.bundle. Keeps the device path to restore.
  void installPlatformBundle() {
    ASSERT_NO_FATAL_FAILURE(installPlatformFiles(bundle_));
    devicePath_ = os::foundation::Environment::devicePath();
  }

  // Launches as the program entry does, with the platform API stand-in and a
  // device folder of the test's own.
  void launchWithPlatform() {
    ApplicationConfigure(
        {"--bundle", bundle_, "--container", (root_ / "container").string(), "--device",
         (root_ / "device").string(), "--game-start-page=" + page_.url("/index.html"),
         "--channel-sdk-server=" + sdk_.baseURL(), "--channel-game-server=" + game_.baseURL(),
         "--channel-game-plain-server=" + game_.baseURL(),
         "--platform-api-server=" + platform_.hostURL()});
    launched_ = ApplicationLaunch();
    host_ = launched_.rootViewController;
    ASSERT_TRUE(host_ && host_->wkWebView);
    gamePage_ = std::make_unique<GamePage>(host_->wkWebView);
    ASSERT_TRUE(waitFor([&] { return host_->wkWebView->title() == "game"; }));
  }

  // Closes the login window left open, if any.
  void closeWindow() {
    if (auto vc = MVLoginVC::current()) {
      if (vc->keyWindow) vc->keyWindow->setHidden(true);
      vc->keyWindow = nullptr;
    }
  }

  // The page's "login": answers the login window it brings up (a new one).
  std::shared_ptr<MVLoginVC> pageLogin() {
    auto before = MVLoginVC::current();
    EXPECT_TRUE(gamePage_->post("login"));
    EXPECT_TRUE(waitFor([&] {
      auto vc = MVLoginVC::current();
      return vc && vc != before && vc->keyWindow;
    }));
    return MVLoginVC::current();
  }

  // A password login of "player01" from the form, up to the sub-account
  // "一号" chosen and the page's "loginNotify".
  bool passwordLogin(const char* password = "secret1") {
    auto vc = pageLogin();
    if (!vc) return fail("no login window");
    return formLogin(vc, password);
  }
  bool formLogin(const std::shared_ptr<MVLoginVC>& vc, const char* password) {
    auto tab = os::testing::findViewByText(vc->loginView.lock(), "账号登录");
    if (!tab || !os::testing::tap(tab)) return fail("no password form");
    // The form may hold the saved account's name already.
    for (const auto& field : {vc->pwdView()->nameF, vc->pwdView()->pwdF}) {
      if (auto f = field.lock()) f->setText("");
    }
    auto name = vc->pwdView()->nameF.lock();
    auto secret = vc->pwdView()->pwdF.lock();
    if (!name || !secret || !os::testing::typeText(name, "player01") ||
        !os::testing::typeText(secret, password)) {
      return fail("cannot type");
    }
    auto login = os::testing::findViewByText(vc->pwdView(), "登录");
    if (!login || !os::testing::tap(login)) return fail("no login button");
    if (!waitFor([&] { return vc->loginData != nullptr; })) return fail("no login reply");
    os::testing::advance(MVLoginVC::kGateDelay);
    if (!chooserShown(vc)) return fail("no chooser");
    return pick(vc, "一号") || fail("no pick");
  }
  bool chooserShown(const std::shared_ptr<MVLoginVC>& vc) {
    return waitFor([&] {
      auto chooser = vc->subNameView();
      return chooser && chooser->superview() && !chooser->dataSource.empty();
    });
  }
  // Taps the sub-account and waits for the window to close and the page to
  // hear "loginNotify".
  bool pick(const std::shared_ptr<MVLoginVC>& vc, std::string_view nickname) {
    auto chooser = vc->subNameView();
    if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
    const std::size_t notified = gamePage_->repliesWithAction("loginNotify").size();
    const std::size_t picks = platform_.apiRequestCount("Index/adddllog");
    auto row = os::testing::findViewByText(chooser, nickname);
    if (!row || !os::testing::tap(row->superview())) return false;
    if (!waitFor([&] { return platform_.apiRequestCount("Index/adddllog") > picks; })) return false;
    if (!waitFor([&] {
          return !os::graphics::isIdentity(vc->loginView.lock()->transform()) || !vc->keyWindow;
        })) {
      return false;
    }
    os::testing::advance(MVLoginVC::kSpringOutDuration);
    os::testing::advance(MVLoginVC::kCloseDuration);
    return waitForReplies("loginNotify", notified + 1);
  }
  // The user centre the floating button opened: its tab bar over the game.
  std::shared_ptr<MVSuTabBarVC> tabBar() const {
    auto root = ROZWindowManager::topWindow()->rootViewController();
    return std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root));
  }
  // The floating button dropped near the left edge (it docks there, in
  // reach) and tapped: the user centre opens.
  bool openUserCentreFromButton() {
    auto button = ROZHelperBtn::shared();
    if (!button) return fail("no floating button");
    const os::ui::Point rest = button->center();
    if (!os::testing::dragOnScreen({{rest.x - 15, rest.y}, {40, 400}, {40, 400}})) {
      return fail("the floating button does not drag");
    }
    os::testing::advance(1);
    if (!os::testing::tap(button)) return fail("the floating button takes no tap");
    os::testing::advance(os::ui::kPresentationDuration);
    return tabBar() != nullptr || fail("no user centre");
  }
  static bool fail(const char* what) {
    ADD_FAILURE() << what << "\n" << os::testing::dumpWindows();
    return false;
  }

  std::string devicePath_;
  PlatformAPIServer platform_{PlatformAPIServer::Role::AccountServer};
};

}  // namespace e2e
