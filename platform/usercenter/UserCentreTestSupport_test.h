// Fixture of the user centre's tests: the platform API stand-in (account
// server) as the configured server, a session logged in as "player1", a
// bundle holding the assembled ZURAR.bundle, the recording user-centre
// pages, and a screen-sized game window with a root controller, made in the
// orientation and with the bottom safe-area inset the test asks for. The
// floating button is made afresh by each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/URLSchemes.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/PlatformAPITest.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVUserCentrePages.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "platform/usercenter/testing/MVUserCentrePagesRecorder.h"

// 2xx bodies that are no answer about a claim (no status "a" that reads as
// a number): the claim's outcome is unknown, never a refusal.
struct NotAnAnswer {
  const char* name;
  os::Value body;
};
inline std::vector<NotAnAnswer> bodiesThatAreNoAnswer() {
  return {
      {"an empty dictionary", os::Value::dict({})},
      {"a message without a status", os::Value::dict({{"b", "领取失败"}})},
      {"a null status", os::Value::dict({{"a", os::Value::null()}, {"b", "领取失败"}})},
      {"a status that is a list", os::Value::dict({{"a", os::Value::array({1})}})},
      {"a status that is a dictionary", os::Value::dict({{"a", os::Value::dict({{"x", 1}})}})},
      {"a list", os::Value::array({os::Value::dict({{"a", 0}, {"b", "领取失败"}})})},
      // A status is in the expected form only when it reads as a number.
      {"an empty status", os::Value::dict({{"a", ""}, {"b", "领取失败"}})},
      {"a status of letters", os::Value::dict({{"a", "abc"}, {"b", "领取失败"}})},
      {"a status of a digit and letters", os::Value::dict({{"a", "1x"}, {"b", "领取失败"}})},
      {"a status that is a Boolean", os::Value::dict({{"a", true}, {"b", "领取失败"}})},
  };
}

class UserCentreTest : public PlatformAPITest {
 protected:
  static constexpr const char* kPlayer = "player1";

  void SetUp() override {
    PlatformAPITest::SetUp();
    if (HasFatalFailure()) return;
    namespace fs = std::filesystem;
    const char* dir = std::getenv("GH_BINARY_DIR");
    const fs::path built = fs::path(dir ? dir : ".") / "platform/ui/refresh/bundle/ZURAR.bundle";
    const fs::path zurar = fs::path(env_.bundle()) / "ZURAR.bundle";
    fs::create_directories(zurar);
    for (const auto& entry : fs::directory_iterator(built)) {
      fs::create_symlink(entry.path(), zurar / entry.path().filename());
    }
    PlatformAPIServer::Account account;
    account.name = kPlayer;
    account.password = "secret1";
    server_.addAccount(account);
    store().setUserName(os::Value(kPlayer));
    MVUserCentrePages::install(pages_);
  }
  void TearDown() override {
    closeGame();
    MVUserCentrePages::install(nullptr);
    PlatformAPITest::TearDown();
  }

  // Forgets the button, the windows and the device profile.
  void closeGame() {
    ROZHelperBtn::resetForTesting();
    ROZHelperBtnInterface::install(nullptr);
    MVSuWebVC::setShowFloatingButton(nullptr);
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::device::DeviceProfile::reset();
    game_.reset();
    root_.reset();
  }

  // The game window, screen-sized in the orientation, with a root controller.
  void openGame(bool landscape = false, double bottomInset = 34) {
    auto profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets.bottom = bottomInset;
    os::device::DeviceProfile::setCurrent(profile);
    if (landscape) {
      os::ui::Application::sharedInstance().setStatusBarOrientation(
          os::ui::kInterfaceOrientationLandscapeRight);
    }
    game_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    game_->setBackgroundColor(os::ui::Color::blackColor());
    root_ = std::make_shared<os::ui::ViewController>();
    game_->setRootViewController(root_);
    game_->makeKeyAndVisible();
    os::testing::runUntilIdle();
  }

  // Opens the user centre as a tap on the floating button does, and lets
  // the presentation end.
  std::shared_ptr<MVSuTabBarVC> openUserCentre() {
    if (!game_) openGame();
    ROZHelperBtn::install();
    ROZHelperBtn::shared()->doShowHelperVC();
    os::testing::advance(os::ui::kPresentationDuration);
    return std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root_));
  }

  // The web game-box addresses among gameBoxesOpenedBy's, in its order.
  static std::vector<std::string> webGameBoxes() {
    return {"https://box.example/wap", "http://box.example/b?x=1"};
  }
  // Runs the entry once with each game-box address a login reply may leave
  // (web ones, another application's, a file, none) and answers what it
  // opened. The other applications are installed, so a let-through address
  // of theirs would be recorded.
  static std::vector<std::string> gameBoxesOpenedBy(const std::function<void()>& entry) {
    os::testing::ScopedURLSchemes others({"wallet-scheme", "file"});
    auto& app = os::ui::Application::sharedInstance();
    const std::size_t before = app.openedURLs().size();
    for (const os::Value& box :
         {os::Value("https://box.example/wap"), os::Value("wallet-scheme://pay?order=1"),
          os::Value("http://box.example/b?x=1"), os::Value("file:///etc/passwd"), os::Value()}) {
      ShareVale::sharedInstance().iosWapBoxUrl = box;
      entry();
      os::testing::runUntilIdle();
    }
    ShareVale::sharedInstance().iosWapBoxUrl = os::Value();
    std::vector<std::string> opened;
    const auto urls = app.openedURLs();
    for (std::size_t i = before; i < urls.size(); ++i) opened.push_back(urls[i]->absoluteString());
    return opened;
  }

  std::shared_ptr<MVUserCentrePagesRecorder> pages_ = std::make_shared<MVUserCentrePagesRecorder>();
  std::shared_ptr<os::ui::Window> game_;
  std::shared_ptr<os::ui::ViewController> root_;
};
