// The game host end-to-end fixture shared by the e2e tests: a temporary
// application bundle and container, the page stand-in serving a page titled
// "game", the channel SDK and game server stand-ins, the recording double of
// the platform facade (or, installPlatformScreens, the platform's own login
// window and cashier), the progress texts shown, and the application
// launched as the program entry launches it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "game/ApplicationMain.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"
#include "os/testing/HttpServer.h"
#include "os/testing/TemporaryHome.h"
#include "os/testing/UI.h"
#include "platform/account/MVLoginVCInterface.h"
#include "platform/account/MVNewPayVCInterface.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/SourceDir_test.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/GamePage.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr const char* kRoleKey = "c8e14b7d20f9a6e35b1c7d4e8f02a9b6";
inline constexpr const char* kGameID = "10086";               // resources/ZELTPLIST.plist
inline constexpr const char* kPackage = "com.zelt.gamehost";  // resources/Info.plist

// The application bundle: the property lists of resources/ and a start cover.
inline std::string makeBundle(const fs::path& root) {
  fs::path bundle = root / "GameHost.app";
  fs::create_directories(bundle);
  for (const char* name : {"Info.plist", "ZELTPLIST.plist"}) {
    fs::copy_file(fs::path(sourceDir()) / "resources" / name, bundle / name,
                  fs::copy_options::overwrite_existing);
  }
  auto cover = os::graphics::Image::imageWithColor(os::graphics::Color::colorWithRed(0.1, 0.1, 0.3),
                                                   os::graphics::Size{64, 32}, 1);
  os::Data png = os::graphics::PNGRepresentation(*cover);
  std::ofstream(bundle / "yxjkbg.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return bundle.string();
}

inline std::string md5(const std::string& text) { return os::crypto::md5Hex(text); }

// The five-digit "random" of a signed form.
inline std::string recordedRandom(const os::testing::HttpRequestRecord& request) {
  auto it = request.form.find("random");
  std::string random = it == request.form.end() ? std::string() : it->second;
  EXPECT_EQ(random.size(), 5u) << request.path;
  EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << request.path;
  return random;
}

class GameHostFixture : public ::testing::Test {
 protected:
  // `rootPrefix` names the test's temporary folder, with the test's name
  // after it.
  explicit GameHostFixture(std::string rootPrefix) : rootPrefix_(std::move(rootPrefix)) {}

  void SetUp() override {
    root_ = os::testing::TemporaryHome::makeFolder(
        rootPrefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-");
    fs::create_directories(root_ / "container");
    bundle_ = makeBundle(root_);

    page_.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, "<html><head><title>game</title></head></html>",
                                       "text/html; charset=utf-8");
    });
    ASSERT_TRUE(page_.start());
    ASSERT_TRUE(sdk_.start());
    ASSERT_TRUE(game_.start());
    // The channel client's own 3 s bound runs on real time, which a loaded
    // machine can spend before a loopback stand-in answers.
    ZELTNetworkManager::setTimeoutInterval(60);
    VEVEvozAvodez::sharedInstance().resetState();

    recorder_ = std::make_shared<MVmsSDKRecorder>();
    MVmsSDK::setBackend(recorder_);
    hudToken_ = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        ZELTProgressHUDWillAppearNotification, nullptr, nullptr,
        [this](const os::foundation::Notification& note) {
          hudTexts_.push_back(os::describe(note.userInfo["ZELTProgressHUDStatusUserInfoKey"]));
        });
  }

  void TearDown() override {
    hudToken_.reset();
    VEVEvozAvodez::sharedInstance().resetState();
    gamePage_.reset();
    launched_ = LaunchedApplication();
    os::testing::resetUI();
    MVmsSDK::setBackend(nullptr);
    MVLoginVCInterface::install(nullptr);
    MVNewPayVCInterface::install(nullptr);
    // The floating button lives for the process: no timer or window of this
    // test reaches the next one.
    ROZHelperBtn::resetForTesting();
    ROZHelperBtnInterface::install(nullptr);
    GameStartPageConfig::sharedInstance().reset();
    ZELTServerConfig::sharedInstance().reset();
    ZELTNetworkManager::setTimeoutInterval(0);  // the client's own again
    // Work still running on worker queues (the URL cache storing a reply)
    // writes into the test's folder: let it end before the folder goes.
    os::testing::runUntilIdle();
    sdk_.stop();
    game_.stop();
    page_.stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The facade does its own work with the platform's login window and
  // cashier, installed as the program entry installs them: no double.
  // The store's own pop-ups come with them: the level-up offer that the
  // role's level would bring up is refused here, so it covers no screen.
  void installPlatformScreens() {
    MVmsSDK::setBackend(nullptr);
    ApplicationInstallPlatformScreens();
    game_.reply("levelstore/report", ChannelGameServer::refused("no level gift"));
  }

  // Starts the application as the program entry does; answers the seconds
  // the launch took on the clock.
  double launch() {
    ApplicationConfigure({"--bundle", bundle_, "--container", (root_ / "container").string(),
                          "--game-start-page=" + page_.url("/index.html"),
                          "--channel-sdk-server=" + sdk_.baseURL(),
                          "--channel-game-server=" + game_.baseURL(),
                          "--channel-game-plain-server=" + game_.baseURL()});
    double before = os::dispatch::now();
    launched_ = ApplicationLaunch();
    double took = os::dispatch::now() - before;
    host_ = launched_.rootViewController;
    EXPECT_TRUE(host_ && host_->wkWebView);
    gamePage_ = std::make_unique<GamePage>(host_->wkWebView);
    EXPECT_TRUE(os::testing::runMainUntil([&] { return host_->wkWebView->title() == "game"; }));
    return took;
  }

  bool waitFor(const std::function<bool()>& predicate) {
    return os::testing::runMainUntil(predicate);
  }
  bool waitForReplies(const std::string& action, std::size_t count = 1) {
    return waitFor([&] { return gamePage_->repliesWithAction(action).size() >= count; });
  }

  // Login through the page, the platform and the channel login.
  void login() {
    ASSERT_TRUE(gamePage_->post("login"));
    ASSERT_EQ(recorder_->logins().size(), 1u);
    ASSERT_TRUE(recorder_->finishLogin("1747699200", "player1", "sign-0123456789"));
    ASSERT_TRUE(waitForReplies("loginNotify"));
  }

  os::Value role() const {
    return os::Value::dict({{"role_id", "r-1"},
                            {"role_name", "Hero"},
                            {"role_level", 30},
                            {"service_id", "s-9"},
                            {"service_name", "Server 9"},
                            {"power_value", "12345"}});
  }

  // Reports the role and waits for this report's own reply.
  void reportRole() {
    const std::size_t before = gamePage_->repliesWithAction("uploadGameRoleInfo").size();
    ASSERT_TRUE(gamePage_->post("uploadGameRoleInfo", role()));
    ASSERT_TRUE(waitForReplies("uploadGameRoleInfo", before + 1));
  }

  // A purchase's channel order goes out 1.0 s after its notice; the cashier
  // (the recording double) takes it and the payment completes. paid_ counts
  // the payments made so far.
  void payTheOrder(const std::string& orderId) {
    const std::size_t orders = sdk_.requestCount("order/index");
    os::testing::advance(0.9);
    os::testing::runUntilIdle();
    EXPECT_EQ(sdk_.requestCount("order/index"), orders);
    os::testing::advance(0.1);
    ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == paid_ + 1; }));
    EXPECT_EQ(sdk_.requestsTo("order/index").back().form["game_order_sn"], orderId);
    ASSERT_TRUE(recorder_->completePayment(paid_));
    ASSERT_TRUE(waitForReplies("payNotify", paid_ + 1));
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[paid_]["data"]["status"], os::Value("1"));
    ++paid_;
  }

  os::Value order(const std::string& cpOrder) const {
    return os::Value::dict({{"good_id", "g-1"},
                            {"good_name", "Gold  Pack 60"},
                            {"game_order_sn", cpOrder},
                            {"role_level", "30"},
                            {"money", "6.00"},
                            {"service_id", "s-9"},
                            {"service_name", "Server 9"},
                            {"role_id", "r-1"},
                            {"role_name", "Hero"},
                            {"remark", "first"}});
  }

  std::string rootPrefix_;
  fs::path root_;
  std::string bundle_;
  os::testing::HttpServer page_;
  ChannelSDKServer sdk_;
  ChannelGameServer game_;
  std::shared_ptr<MVmsSDKRecorder> recorder_;
  os::foundation::ObservationToken hudToken_;
  std::vector<std::string> hudTexts_;
  LaunchedApplication launched_;
  std::shared_ptr<ViewController> host_;
  std::unique_ptr<GamePage> gamePage_;
  std::size_t paid_ = 0;
};

}  // namespace e2e
