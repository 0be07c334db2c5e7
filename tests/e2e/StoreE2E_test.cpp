// The stores end to end: the application launched as the program entry
// launches it, the page stand-in asking for the halls, the channel SDK and
// game server stand-ins answering over HTTP, the store views played by the
// recording doubles and the platform facade by its recording double. A store
// cell is played by the test: a real order POST to the game server, then the
// order notice posted from the HTTP client's session queue, as the cells do.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "game/ApplicationMain.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/TimeZone.h"
#include "os/base/Value.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"
#include "os/net/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/testing/UI.h"
#include "os/ui/Window.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/GamePage.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

class StoreE2E : public GameHostFixture {
 protected:
  StoreE2E() : GameHostFixture("store-e2e-") {}
};

// A store cell's purchase: the signed order POST to the game server, and on
// "200" the order notice, posted on the HTTP client's session queue. Answers
// the game server's order id once the notice has been posted.
std::string playStoreCell(ChannelGameServer& game, const std::string& path,
                          const char* notification, const std::string& goodId,
                          const std::string& goodName, const std::string& money) {
  std::atomic<bool> posted{false};
  std::string orderId;
  // Signed as the stand-in checks it (the other role fields are absent).
  const std::map<std::string, std::string> form = {
      {"good_id", goodId}, {"remark", "cell:" + goodId}, {"random", "12345"}};
  ZELTNetworkManager::PostWithURL(
      game.url(path),
      os::Value::dict({{"good_id", goodId},
                       {"remark", "cell:" + goodId},
                       {"random", "12345"},
                       {"sign", ChannelGameServer::orderSign(path, form)}}),
      [&, notification, goodId, goodName, money](const os::Value& reply) {
        orderId = os::describe(reply["data"]["order_id"]);
        os::foundation::NotificationCenter::defaultCenter().post(
            notification, os::Value::dict({{"good_name", goodName},
                                           {"good_id", goodId},
                                           {"order_id", orderId},
                                           {"remark", os::describe(reply["data"]["remark"])},
                                           {"money", money}}));
        posted = true;
      },
      [&](const os::Value&) { posted = true; });
  EXPECT_TRUE(os::testing::runMainUntil([&] { return posted.load(); }));
  return orderId;
}

TEST_F(StoreE2E, AStorePurchaseBecomesAChannelOrderAndIsPaid) {
  launch();
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(views);
  login();
  reportRole();
  std::vector<std::string> successes;
  auto successToken = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTGIFTPAYSUCCESSNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& note) { successes.push_back(note.name); });

  ASSERT_TRUE(gamePage_->post("openStore"));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitFor([&] { return views->gmShops.size() == 1; }));

  struct Purchase {
    const char* path;
    const char* notification;
    const char* goodId;
    const char* goodName;
  };
  const Purchase purchases[] = {
      {"charge/order", ZELTGIFTPAYNotification, "301", "超值 礼包"},
      {"charge/levelorder", ZELTLEVELPAYNotification, "801", "等级礼包"},
      {"charge/resorder", ZELTResourcePAYNotification, "501", "无限资源礼包"},
  };
  std::size_t paid = 0;
  for (const Purchase& p : purchases) {
    SCOPED_TRACE(p.path);
    if (std::string(p.notification) == ZELTResourcePAYNotification) {
      ASSERT_TRUE(gamePage_->post("openResourseStore"));
      ASSERT_TRUE(waitFor([&] { return game_.requestCount("infiniteres/goodsnew") == 1; }));
      // The goods reply taken, the hall opens 1.0 s later.
      ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
      os::testing::advance(1.0);
      ASSERT_TRUE(waitFor([&] { return views->resourceHalls.size() == 1; }));
    }
    const std::size_t orders = sdk_.requestCount("order/index");
    const std::string gameOrder =
        playStoreCell(game_, p.path, p.notification, p.goodId, p.goodName, "6");
    ASSERT_FALSE(gameOrder.empty());
    os::testing::advance(0.9);
    os::testing::runUntilIdle();
    EXPECT_EQ(sdk_.requestCount("order/index"), orders);
    os::testing::advance(0.1);
    ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == paid + 1; }));
    auto requests = sdk_.requestsTo("order/index");
    ASSERT_EQ(requests.size(), orders + 1);
    auto form = requests.back().form;
    EXPECT_EQ(form["game_order_sn"], gameOrder);
    EXPECT_EQ(form["role_id"], "r-1");
    EXPECT_EQ(form["good_id"], p.goodId);
    EXPECT_EQ(form["good_name"], os::stringByReplacingOccurrencesOfString(p.goodName, " ", ""));
    EXPECT_EQ(form["remark"], std::string("cell:") + p.goodId);
    EXPECT_EQ(form["sign"], md5(std::string(ChannelSDKServer::kSuperUserID) + "256" + gameOrder +
                                kGameID + recordedRandom(requests.back()) + kRoleKey));
    const auto payment = recorder_->payments()[paid];
    EXPECT_EQ(payment.attach, os::format("ZELT%06ld", static_cast<long>(paid + 1)));
    ASSERT_TRUE(recorder_->completePayment(paid));
    ASSERT_TRUE(waitForReplies("payNotify", paid + 1));
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[paid]["data"]["status"], os::Value("1"));
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[paid]["data"]["cp_order"],
              os::Value(gameOrder));
    ++paid;
    EXPECT_TRUE(waitFor([&] { return successes.size() == paid; }));
  }
  os::testing::advance(3);
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("order/index"), 3u);
}

TEST_F(StoreE2E, ALogoutFromThePageStopsTheStoresUntilTheNextRole) {
  game_.reply("menu/new", os::Value::dict({{"status", "200"},
                                           {"data", os::Value::array({"1", "2"})},
                                           {"time", os::Value::dict({{"time_shop_refresh", 600},
                                                                     {"luck_time", 3},
                                                                     {"day_time", 5000},
                                                                     {"active_time", 5000},
                                                                     {"shop_time", 5000}})}}));
  launch();
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(views);
  login();
  reportRole();
  // Both halls asked for, then the player logs out before either opens.
  ASSERT_TRUE(gamePage_->post("openStore"));
  ASSERT_TRUE(gamePage_->post("openResourseStore"));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("infiniteres/goodsnew") == 1; }));
  ASSERT_TRUE(gamePage_->post("logout"));
  ASSERT_TRUE(waitForReplies("clientlogout"));
  // The lucky gift, the hall's second and the resource hall's second all pass.
  os::testing::advance(5);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  os::testing::advance(2);
  os::testing::runUntilIdle();
  EXPECT_TRUE(views->gmShops.empty());
  EXPECT_TRUE(views->resourceHalls.empty());
  EXPECT_TRUE(views->luckyPlayers.empty());
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
  EXPECT_EQ(game_.requestCount("luck/index"), 0u);
  // Asked for again with no role: still nothing.
  ASSERT_TRUE(gamePage_->post("openStore"));
  os::testing::advance(1.0);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);

  // The next login and role: one gift chain, and the hall opens.
  ASSERT_TRUE(gamePage_->post("login"));
  ASSERT_TRUE(recorder_->finishLogin("1747699200", "player1", "sign-0123456789"));
  ASSERT_TRUE(waitForReplies("loginNotify", 2));
  reportRole();
  ASSERT_TRUE(gamePage_->post("openStore"));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitFor([&] { return views->gmShops.size() == 1; }));
  // The gift timer runs from the menu reply of the new role's first report.
  os::testing::advance(3.0);
  ASSERT_TRUE(waitFor([&] { return views->luckyPlayers.size() == 1; }));
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(game_.requestCount("luck/index"), 1u);
}

TEST_F(StoreE2E, TheReminderIsArmedOnceADayPerChannelUser) {
  // 23:59:00 on 19 May 2025 in Shanghai.
  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Asia/Shanghai"));
  os::testing::useManualClock(1747670340);
  game_.reply("menu/new", os::Value::dict({{"status", "200"},
                                           {"data", os::Value::array({"3"})},
                                           {"time", os::Value::dict({{"time_shop_refresh", 600},
                                                                     {"luck_time", 5000},
                                                                     {"day_time", 5000},
                                                                     {"active_time", 5000},
                                                                     {"shop_time", 20}})}}));
  launch();
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(views);
  login();
  os::testing::LogCapture log;
  auto marker = [] {
    return os::describe(
        os::foundation::UserDefaults::standardUserDefaults()->objectForKey("nowDate"));
  };
  auto bannerShown = [&] {
    return !views->timePops.empty() && !views->timePops[0]->banner->isHidden() &&
           views->timePops[0]->banner->window();
  };
  reportRole();
  ASSERT_TRUE(waitFor(
      [&] { return marker() == std::string("2025-05-19") + ChannelSDKServer::kSuperUserID; }));
  os::testing::advance(19.5);
  EXPECT_FALSE(bannerShown());
  os::testing::advance(0.5);
  EXPECT_TRUE(bannerShown());
  os::testing::advance(6);
  EXPECT_FALSE(bannerShown());

  // The same day: nothing armed.
  reportRole();
  ASSERT_TRUE(waitFor([&] { return log.contains("一天就显示一次"); }));
  os::testing::advance(21);
  EXPECT_FALSE(bannerShown());

  // After midnight: armed again.
  os::testing::advance(60);
  reportRole();
  ASSERT_TRUE(waitFor(
      [&] { return marker() == std::string("2025-05-20") + ChannelSDKServer::kSuperUserID; }));
  os::testing::advance(20);
  EXPECT_TRUE(bannerShown());
  os::testing::advance(6);

  // Another channel user the same day: armed too.
  sdk_.replyOnce("login/index",
                 ScriptedJSONServer::Reply::JSON(ChannelSDKServer::success(
                     os::Value::dict({{"super_user_id", "100002"}, {"token", "token-100002"}}))));
  ASSERT_TRUE(gamePage_->post("login"));
  ASSERT_TRUE(recorder_->finishLogin("1747699200", "player2", "sign-0123456789"));
  ASSERT_TRUE(waitForReplies("loginNotify", 2));
  reportRole();
  ASSERT_TRUE(waitFor([&] { return marker() == "2025-05-20100002"; }));

  // The marker is in the container's defaults file: a relaunch reads it back.
  os::foundation::UserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(marker(), "2025-05-20100002");
  os::TimeZone::setSystemTimeZone(nullptr);
  os::testing::useManualClock();
}

}  // namespace
