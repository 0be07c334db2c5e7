// A platform screen covers itself with the modal spinner while a form
// request runs: the HUD shows, the request goes through ROZSdpNetTool to the
// platform API stand-in, and the completion hides the HUD (success and
// failure alike). While the HUD shows, the button under it gets no tap; the
// HUD is removed at the end of its fade, and the button answers again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/UI.h"
#include "os/ui/Button.h"
#include "os/ui/Window.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "tests/e2e/SourceDir_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

constexpr const char* kPath = "Sdkhome/yzm";

using e2e::sourceDir;

class ProgressHUDE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(sourceDir() + "/resources/MV.plist", env_.bundle() + "/MV.plist");
    ASSERT_TRUE(server_.start());
    MVEndpointTable::configureWithArguments({"--platform-api-server=" + server_.hostURL()});
    ShareVale::distroyInstance();

    window_ = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 375, 667));
    screen_ = std::make_shared<os::ui::View>(window_->bounds());
    window_->addSubview(screen_);
    window_->makeKeyAndVisible();
    button_ = std::make_shared<os::ui::Button>(os::ui::Rect(100, 300, 175, 44));
    button_->setTitle("获取验证码", os::ui::kControlStateNormal);
    button_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { ++taps_; },
        os::ui::kControlEventTouchUpInside);
    screen_->addSubview(button_);
  }
  void TearDown() override {
    window_->setHidden(true);
    os::testing::resetUI();
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  // Shows the HUD, sends the request, hides the HUD in its completion; true
  // for the success block.
  bool requestUnderHUD() {
    auto hud = MVProgressHUD::showHUDAddedTo(screen_, true);
    hud_ = hud;
    EXPECT_FALSE(os::testing::tap(button_));  // covered
    bool done = false;
    bool succeeded = false;
    auto finish = [this, &done](bool ok, bool& flag) {
      flag = ok;
      done = true;
      MVProgressHUD::hideHUDForView(screen_, true);
    };
    ROZSdpNetTool::sharedTool().PostWithURLString(
        kPath, os::Value::dict({{"tel", "13912345678"}}),
        [&](const os::Value&) { finish(true, succeeded); },
        [&](const os::ErrorPtr&) { finish(false, succeeded); });
    EXPECT_TRUE(os::testing::runMainUntil([&] { return done; }));
    return succeeded;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<os::ui::View> screen_;
  std::shared_ptr<os::ui::Button> button_;
  std::weak_ptr<MVProgressHUD> hud_;
  int taps_ = 0;
};

TEST_F(ProgressHUDE2ETest, HUDCoversTheScreenUntilTheRequestEnds) {
  struct Case {
    const char* name;
    int status;
    bool success;
  };
  for (const Case c : {Case{"success", 200, true}, Case{"failure", 500, false}}) {
    taps_ = 0;
    server_.reply(PlatformAPIServer::route(kPath),
                  os::Value::dict({{"code", 1}, {"msg", "发送成功"}}), c.status);
    EXPECT_EQ(requestUnderHUD(), c.success) << c.name;
    EXPECT_EQ(taps_, 0) << c.name;
    EXPECT_EQ(server_.apiRequestCount(kPath), c.success ? 1u : 2u) << c.name;
    // Fading: no longer found, still covering.
    auto hud = hud_.lock();
    ASSERT_TRUE(hud) << c.name;
    EXPECT_EQ(MVProgressHUD::HUDForView(screen_), nullptr) << c.name;
    EXPECT_EQ(hud->superview(), screen_) << c.name;
    EXPECT_FALSE(os::testing::tap(button_)) << c.name;
    // End of the fade: removed; the button answers.
    os::testing::advance(0.31);
    EXPECT_EQ(hud->superview(), nullptr) << c.name;
    EXPECT_TRUE(os::testing::tap(button_)) << c.name;
    EXPECT_EQ(taps_, 1) << c.name;
  }
}

}  // namespace
