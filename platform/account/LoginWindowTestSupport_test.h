// Fixture of the login window's tests: the account fixture (platform API
// stand-in on loopback, session store, recording floating button) with the
// real login window installed, a bundle whose ZURAR.bundle holds the
// assembled scenes plus a stand-in reset-password nib ("MVSuForgetView"),
// and a screen-sized game window under it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/device/PhotoAlbum.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/testing/UIInput.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "platform/account/AccountTestSupport_test.h"
#include "platform/account/MVLoginVC.h"

namespace login_test {

inline std::string builtZurarBundle() {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/platform/ui/refresh/bundle/ZURAR.bundle";
}

// What the caller of the facade received.
struct Outcome {
  int successes = 0;
  std::vector<std::string> success;  // login time, user name, sign, real-name status
  std::vector<std::pair<long, std::string>> failures;
};

class LoginWindowTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path zurar = fs::path(env_.bundle()) / "ZURAR.bundle";
    fs::create_directories(zurar);
    for (const auto& entry : fs::directory_iterator(builtZurarBundle())) {
      // The reset-password form is the user centre's (not linked here): a
      // stand-in of its own, never written through a link into the build.
      if (entry.path().filename() == "MVSuForgetView.nib.json") continue;
      fs::create_symlink(entry.path(), zurar / entry.path().filename());
    }
    std::ofstream(zurar / "MVSuForgetView.nib.json")
        << R"({"objects":[{"class":"UIView","properties":{"frame":[0,0,300,310]},)"
           R"("subviews":[{"class":"UILabel","properties":{"text":"找回密码"}}]}]})";
    MVLoginVC::installAsLoginWindow();
    game_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    game_->setBackgroundColor(os::ui::Color::blackColor());
    game_->makeKeyAndVisible();
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    if (auto vc = MVLoginVC::current()) {
      if (vc->keyWindow) vc->keyWindow->setHidden(true);
      vc->keyWindow = nullptr;
    }
    os::device::PhotoAlbum::failSaves(nullptr);
    os::testing::resetUI();
    os::testing::discardPendingWork();
    game_.reset();
    AccountTest::TearDown();
  }

  // Opens the login window through the facade, recording what the caller gets.
  std::shared_ptr<MVLoginVC> open() {
    MVmsSDK::loadLoginViewResultSuccess(
        [this](const os::Value& time, const os::Value& user, const os::Value& sign,
               const os::Value& rz) {
          ++outcome_.successes;
          outcome_.success = {os::describe(time), os::describe(user), os::describe(sign),
                              os::describe(rz)};
        },
        [this](long code, const os::Value& message) {
          outcome_.failures.emplace_back(code, message.isNil() ? "" : os::describe(message));
        });
    os::testing::runUntilIdle();
    return MVLoginVC::current();
  }

  static os::ui::ViewPtr in(const os::ui::ViewPtr& root, std::string_view text) {
    return os::testing::findViewByText(root, text);
  }
  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = in(root, text);
    return view && os::testing::tap(view);
  }
  static bool type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text) {
    auto f = field.lock();
    return f && os::testing::typeText(f, text);
  }
  // A toast's text shown in the view (its boxes' labels).
  static bool toastShown(const os::ui::ViewPtr& root, std::string_view text) {
    return in(root, text) != nullptr;
  }

  // The sub-account chooser has its rows.
  bool waitForChooser(const std::shared_ptr<MVLoginVC>& vc, std::size_t rows = 1) {
    return waitFor([&] {
      auto chooser = vc->subNameView();
      return chooser && chooser->superview() && chooser->dataSource.size() >= rows;
    });
  }
  // Taps the chooser's row with the nickname; once the server took the pick
  // (the session holds the sub-account), the 0.3 s spring ends in the
  // success. The window then fades over 0.3 s.
  bool pick(const std::shared_ptr<MVLoginVC>& vc, std::string_view nickname,
            const std::string& username) {
    auto chooser = vc->subNameView();
    if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
    auto row = in(chooser, nickname);
    if (!row || !os::testing::tap(row->superview())) {
      ADD_FAILURE() << "no row " << nickname << "\n" << os::testing::dumpViewTree(chooser);
      return false;
    }
    if (!waitFor([&] { return os::describe(store().subUserName()) == username; })) return false;
    const int before = outcome_.successes;
    os::testing::advance(MVLoginVC::kSpringOutDuration);
    return outcome_.successes == before + 1;
  }

  PlatformAPIServer::Account withSubs(PlatformAPIServer::Account a) {
    a.subAccounts = {{"sub-" + a.name + "-1", "一号", "sign-1", "1747699300"},
                     {"sub-" + a.name + "-2", "二号", "sign-2", "1747699400"}};
    a.lastSubAccount = a.subAccounts[1].username;
    return a;
  }

  std::shared_ptr<os::ui::Window> game_;
  Outcome outcome_;
};

}  // namespace login_test
