// What the store screens' tests share: a bundle with ZELTPLIST and the
// artwork of ZELTLight.bundle, the channel game server stand-in as the
// configured server, a key window, and a few waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTStoreLayout.h"
#include "os/base/Data.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/graphics/Image.h"
#include "os/net/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "os/web/UIDelegate.h"
#include "os/web/WebView.h"
#include "tests/servers/ChannelGameServer.h"

namespace store_testing {

inline std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

// A PNG file's text (the stand-in's icon bytes of that name).
inline std::string pngText(const std::string& name) {
  const os::Data png = ChannelGameServer::iconPNG(name);
  return std::string(png.begin(), png.end());
}

// The role-context JSON the activity hall hands its tabs.
inline constexpr const char* kUserInfo = R"({
  "super_user_id" : "u1",
  "super_role_id" : "sr1",
  "super_token" : "t1",
  "cp_role_id" : "cp1",
  "game_id" : "1001",
  "service_id" : "s1",
  "channel_id" : "256",
  "service_name" : "一服",
  "role_name" : "玩家",
  "role_level" : "30"
})";

// A screen answers the page's panels at once: an alert dismissed, a
// confirm accepted, a text input cancelled.
inline void expectPanelsAnsweredAtOnce(os::web::UIDelegate& screen,
                                       const os::web::WebViewPtr& webView) {
  bool alerted = false, confirmed = false;
  std::optional<std::string> prompted = "x";
  screen.webView_runJavaScriptAlertPanelWithMessage(webView, "a", {}, [&] { alerted = true; });
  screen.webView_runJavaScriptConfirmPanelWithMessage(webView, "c", {},
                                                      [&](bool ok) { confirmed = ok; });
  screen.webView_runJavaScriptTextInputPanelWithPrompt(
      webView, "p", std::nullopt, {},
      [&](std::optional<std::string> answer) { prompted = answer; });
  EXPECT_TRUE(alerted);
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(prompted);
}

// The channel client's time-out in the store tests, in seconds.
constexpr double kStoreTestTimeout = 60;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.write("Bundle/ZELTPLIST.plist", plist("<key>game_id</key><string>1001</string>"));
    writeArtwork({"fixbtnbg", "arrow", "levelpopbg", "levelpoplogo", "levelpopimg", "levelpopclose",
                  "levelpopbtn", "levelpopitembg", "close", "tobuy", "giftget", "fixbg", "plusimg",
                  "timestorebg", "timestorebgver"});
    ASSERT_TRUE(game_.start());
    ZELTServerConfig::sharedInstance().setChannelGameServerURL(game_.baseURL());
    ZELTProgressHUD::setFadeInAnimationDuration(0);
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    // The client's own 3 s bound runs on real time, which a loaded machine
    // can spend before the loopback stand-in answers: the tests wait as long
    // as they need; a test about the time-out sets a short one itself.
    ZELTNetworkManager::setTimeoutInterval(kStoreTestTimeout);
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    ZELTServerConfig::sharedInstance().reset();
    ZELTNetworkManager::setTimeoutInterval(0);  // the client's own again
    os::device::DeviceProfile::reset();
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }

  // Puts the stand-in's picture of each name in ZELTLight.bundle as
  // <name>.png (a list in braces or an array of names).
  template <typename Names = std::initializer_list<const char*>>
  void writeArtwork(const Names& names) {
    for (const char* name : names) {
      env_.write(std::string("Bundle/ZELTLight.bundle/") + name + ".png", pngText(name));
    }
  }

  // A screen of short x long points, held for the layout; the key window
  // follows.
  void useLayout(ZELTStoreLayout layout, double shortSide = 375, double longSide = 667) {
    auto profile = os::device::DeviceProfile::current();
    profile.screenWidth = shortSide;
    profile.screenHeight = longSide;
    os::device::DeviceProfile::setCurrent(profile);
    os::ui::Application::sharedInstance().setStatusBarOrientation(
        layout == ZELTStoreLayout::Portrait ? os::ui::kInterfaceOrientationPortrait
                                            : os::ui::kInterfaceOrientationLandscapeRight);
    window_->setFrame(os::ui::Screen::mainScreen().bounds());
  }
  static const char* layoutName(ZELTStoreLayout layout) {
    return layout == ZELTStoreLayout::Portrait ? "portrait" : "landscape";
  }

  // Pumps the main queue until the condition holds (replies come from real
  // sockets).
  static bool waitFor(const std::function<bool()>& condition) {
    return os::testing::runMainUntil(condition);
  }
  // Lets every reply in flight (data and pictures) arrive and run, then lays
  // the window out: what the screen shows once the exchanges it started are
  // over.
  void settle() {
    EXPECT_TRUE(os::testing::runMainUntilLoadsEnd()) << "loads still in flight";
    if (window_) window_->layoutIfNeeded();
  }
  // The text of the HUD once it shows one.
  static std::string hudText() {
    auto hud = ZELTProgressHUD::sharedView();
    return !ZELTProgressHUD::iZELTisible() || hud->statusLabel()->isHidden()
               ? std::string()
               : hud->statusLabel()->text();
  }
  bool waitForHUD(const std::string& text) {
    return waitFor([&] { return hudText() == text; });
  }
  // Same pixels as the named artwork of the bundle.
  static bool isArtwork(const os::ui::ImagePtr& image, const std::string& name) {
    return image && os::graphics::PNGRepresentation(*image) ==
                        os::graphics::PNGRepresentation(
                            *os::graphics::Image::imageWithData(ChannelGameServer::iconPNG(name)));
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  ChannelGameServer game_;
  std::shared_ptr<os::ui::Window> window_;
};

}  // namespace store_testing
