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
#include "platform/account/MVLoginVC.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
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

  std::string devicePath_;
  PlatformAPIServer platform_{PlatformAPIServer::Role::AccountServer};
};

}  // namespace e2e
