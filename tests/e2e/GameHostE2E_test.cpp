// The game host end to end: the application launched as the program entry
// launches it, its web view showing a stand-in of the game page served over
// HTTP, the channel SDK and game server stand-ins answering over HTTP, and a
// recording double of the platform facade playing the platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "game/ApplicationMain.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Value.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"
#include "os/net/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/testing/UI.h"
#include "os/ui/Window.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "platform/net/MVEndpointTable.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/GamePage.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

// The channel's forms go out as "key=value&" pieces in the order the fields
// are built, ending with "&"; the recorded form fields are sorted and would
// hide a reordered or dropped separator, so the raw body is compared too.
void expectRawForm(const os::testing::HttpRequestRecord& request, const std::string& body) {
  // Every form test passes the exact bytes it expects, so an added field, a changed escape or a
  // lost trailing "&" fails here. Each check prints the request path, because one test may compare
  // several requests.
  EXPECT_EQ(request.body, body) << request.path;
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded") << request.path;
  // The length is that of the escaped body in bytes: one Chinese character takes three UTF-8 bytes
  // and so nine characters once percent-escaped, and all nine count.
  EXPECT_EQ(request.header("Content-Length"), std::to_string(body.size())) << request.path;
}

// The cases build on the fixture's members: sdk_ answers the channel requests, page_ serves the
// game page, gamePage_ posts as the page and records the replies, recorder_ plays the platform and
// hudTexts_ collects the texts shown. Most cases call launch() and login() first, and reportRole()
// before any order that has to get through.
class GameHostE2E : public GameHostFixture {
 protected:
  GameHostE2E() : GameHostFixture("gamehost-e2e-") {}
};

// Launch is checked in three stages: the value launch() returns, the single init request, and the
// cover that goes away later on the test clock.
TEST_F(GameHostE2E, LaunchPausesSendsInitAndRemovesTheCover) {
  EXPECT_DOUBLE_EQ(launch(), 2.0);
  // The request crosses HTTP, so it has to be awaited before element 0 is read; indexing straight
  // after launch() could read an empty list.
  ASSERT_TRUE(waitFor([&] { return sdk_.requestCount("init") == 1; }));
  auto init = sdk_.requestsTo("init")[0];
  EXPECT_EQ(init.method, "POST");
  EXPECT_EQ(init.form, (std::map<std::string, std::string>{
                           {"platform_id", "256"}, {"game_id", kGameID}, {"os_type", "2"}}));
  // The map above compares equal whatever the field order, since it sorts its keys with game_id
  // first. The raw text pins the order sent: platform_id, game_id, os_type.
  expectRawForm(init, "platform_id=256&game_id=10086&os_type=2&");
  EXPECT_EQ(recorder_->launchCount(), 1);
  EXPECT_FALSE(host_->isSpinning());  // the page has loaded

  auto cover = host_->coverImageView();
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->image());
  // The two steps bracket the removal: the cover is still in its superview after 2.49 s and gone
  // at 2.49 + 0.02 = 2.51 s, counted from this point on the test clock. A delay changed by more
  // than a few hundredths of a second fails one side or the other.
  os::testing::advance(2.49);
  EXPECT_TRUE(cover->superview());
  os::testing::advance(0.02);
  EXPECT_FALSE(cover->superview());
  // The count is read again after the cover has gone, so an init repeated during those 2.51 s
  // would be noticed.
  EXPECT_EQ(sdk_.requestCount("init"), 1u);
}

// Configuration runs here without launching anything, with the bundle and container flags alone,
// so each server address has to come from the bundle itself.
TEST_F(GameHostE2E, TheShippedBundleNamesNoServerAndSaysWhichFlagSetsEach) {
  // The capture has to exist before ApplicationConfigure runs, because the "not configured" lines
  // counted below are logged during that call.
  os::testing::LogCapture log;
  ApplicationConfiguration configuration =
      ApplicationConfigure({"--bundle", bundle_, "--container", (root_ / "container").string()});
  EXPECT_TRUE(configuration.bundleFound);
  // Comparing vectors fixes the order as well as the names; a new server flag has to be added here
  // at its place, and the count of log lines at the end raised with it.
  EXPECT_EQ(
      configuration.unconfiguredFlags,
      (std::vector<std::string>{
          "--game-start-page", "--channel-sdk-server", "--channel-game-server",
          "--channel-game-plain-server", "--platform-api-server", "--security-rpc-gateway",
          "--cashier-gateway", "--pay-log-gateway", "--chatbot-page-host", "--voucher-page-host"}));
  // Every address of the shipped Info.plist is in the reserved ".invalid"
  // domain, so nothing is sent to a host somebody else owns.
  const auto& servers = ZELTServerConfig::sharedInstance();
  for (const std::string& url :
       {GameStartPageConfig::sharedInstance().gameStartPageURL(), servers.channelSDKServerURL(),
        servers.channelGameServerURL(), servers.channelGamePlainServerURL()}) {
    // Emptiness is checked on its own, so a missing address fails whatever isPlaceholderAddress
    // answers for an empty string.
    EXPECT_FALSE(url.empty());
    EXPECT_TRUE(ZELTServerConfig::isPlaceholderAddress(url)) << url;
  }
  // Lines are counted rather than matched against flag names, so rewording the log message without
  // the words "not configured" would bring this count to zero.
  std::size_t reported = 0;
  for (const auto& line : log.lines()) {
    if (line.find("not configured") != std::string::npos) ++reported;
  }
  EXPECT_TRUE(MVEndpointTable::isPlaceholderAddress(MVEndpointTable::platformAPIServerURL()));
  // So does every security RPC gateway, whatever the mode.
  for (const std::string& url :
       {ASSCommon::gatewayURLs().online, ASSCommon::gatewayURLs().firstTest,
        ASSCommon::gatewayURLs().secondTest}) {
    EXPECT_TRUE(ASSCommon::isPlaceholderAddress(url)) << url;
  }
  // Ten lines for the ten flags listed above: each unconfigured flag is reported once. The
  // security gateway has three addresses, one per mode, but only one flag, so it adds one line and
  // not three.
  EXPECT_EQ(reported, 10u);
}

// Each case launches the application afresh, because the notice comes with the reply to init,
// which is sent at launch.
TEST_F(GameHostE2E, InitNoticeIsShownOnlyForA200ReplyWithATitle) {
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  // The factory has to be in place before the first launch, since the init reply may ask for a
  // notice view as soon as it is handled.
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(views);
  // Builds the reply around the two parts that vary: the code, given as a number or as text, and
  // whatever stands under data.notice_data, which need not be a dictionary.
  auto notice = [](os::Value code, os::Value noticeData) {
    return os::Value::dict(
        {{"code", code}, {"msg", "ok"}, {"data", os::Value::dict({{"notice_data", noticeData}})}});
  };
  const os::Value full = os::Value::dict({{"notice_url", "https://notice.example/1"},
                                          {"notice_title", "公告"},
                                          {"notice_type", "1"},
                                          {"notice_content", "今晚维护"}});
  struct Case {
    const char* name;
    os::Value reply;
    bool shown;
  };
  // The first two cases show that 200 and "200" count alike. The "null title" case carries the
  // text "(null)", not a null value, and is refused just as an empty title is; a notice with
  // content but no title is not shown either.
  const std::vector<Case> cases = {
      {"number code", notice(200, full), true},
      {"text code", notice("200", full), true},
      {"other code", notice("500", full), false},
      {"empty title", notice("200", os::Value::dict({{"notice_title", ""}})), false},
      {"null title", notice("200", os::Value::dict({{"notice_title", "(null)"}})), false},
      {"no title", notice("200", os::Value::dict({{"notice_content", "x"}})), false},
      {"empty notice", notice("200", os::Value::dict()), false},
      {"notice not a dictionary", notice("200", os::Value("公告")), false},
      {"no notice", ChannelSDKServer::success(), false},
  };
  for (const auto& c : cases) {
    views->notices.clear();
    // Clearing the recorded requests starts the count again at zero, so waiting for exactly one
    // init works in every round and not only in the first.
    sdk_.clearRequests();
    // The reply is set before launch(), which triggers the request it answers.
    sdk_.reply("init", c.reply);
    launch();
    ASSERT_TRUE(waitFor([&] { return sdk_.requestCount("init") == 1; })) << c.name;
    // A shown notice can be waited for, but one that must not appear gives no event to wait on.
    // There the test runs the main queue until the loads have ended, so that the reply has had its
    // chance to open a view.
    if (c.shown) {
      ASSERT_TRUE(waitFor([&] { return !views->notices.empty(); })) << c.name;
    } else {
      // The reply taken and handled.
      ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
    }
    // Asserting the exact size catches a notice opened twice and also guards the access to element
    // 0 below.
    ASSERT_EQ(views->notices.size(), c.shown ? 1u : 0u) << c.name;
    if (c.shown) {
      const auto& shown = *views->notices[0];
      EXPECT_EQ(shown.shows, 1) << c.name;
      EXPECT_EQ(shown.notice_url, "https://notice.example/1");
      EXPECT_EQ(shown.notice_title, "公告");
      EXPECT_EQ(shown.notice_type, "1");
      EXPECT_EQ(shown.notice_content, "今晚维护");
    }
    // The page handle, the launched application and the UI are dropped before the next round, so a
    // view from one case cannot be taken for a result of the next.
    gamePage_.reset();
    launched_ = LaunchedApplication();
    os::testing::resetUI();
  }
  // The channel object is a shared instance that outlives this test, so the recorder has to be
  // taken out again or later tests would still use it.
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(nullptr);
}

// Follows one login through both halves: the platform's uid and sign go to the channel as uid and
// token, and the page then receives the channel's own user id and token, not the platform's.
TEST_F(GameHostE2E, LoginTravelsThePlatformAndTheChannelLogin) {
  launch();
  login();
  auto requests = sdk_.requestsTo("login/index");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].form, (std::map<std::string, std::string>{{"game_id", kGameID},
                                                                  {"token", "sign-0123456789"},
                                                                  {"platform_id", "256"},
                                                                  {"uid", "player1"},
                                                                  {"channel_code", "1747699200"},
                                                                  {"os_type", "2"}}));
  expectRawForm(requests[0],
                "game_id=10086&token=sign-0123456789&platform_id=256&uid=player1&"
                "channel_code=1747699200&os_type=2&");
  auto replies = gamePage_->repliesWithAction("loginNotify");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["data"]["super_user_id"], os::Value(ChannelSDKServer::kSuperUserID));
  // The token expected by the page is the MD5 of "token" followed by the uid "player1". Passing
  // the platform's "sign-0123456789" straight through would fail here.
  EXPECT_EQ(replies[0]["data"]["token"], os::Value(md5("tokenplayer1")));
  EXPECT_TRUE(gamePage_->malformedScripts().empty());
}

// The channel reply is a success in every other respect, with only its token cut to five
// characters, so the missing answer can be put down to the token's length.
TEST_F(GameHostE2E, ShortChannelTokenAnswersNothing) {
  launch();
  sdk_.reply("login/index", ChannelSDKServer::success(os::Value::dict(
                                {{"super_user_id", "100001"}, {"token", "12345"}})));
  ASSERT_TRUE(gamePage_->post("login"));
  // The platform's own sign is just four characters here, yet the channel request still goes out;
  // the length that matters is that of the token in the channel's reply.
  ASSERT_TRUE(recorder_->finishLogin("1747699200", "player1", "sign"));
  ASSERT_TRUE(waitFor([&] { return sdk_.requestCount("login/index") == 1; }));
  // No answer is expected, so there is nothing to wait for. A second on the clock and the end of
  // all loads give a late "loginNotify" time to arrive before the list is checked.
  os::testing::advance(1);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_TRUE(gamePage_->repliesWithAction("loginNotify").empty());
}

TEST_F(GameHostE2E, RoleReportIsSignedAndReachesThePlatform) {
  launch();
  login();
  reportRole();
  auto requests = sdk_.requestsTo("role/index");
  ASSERT_EQ(requests.size(), 1u);
  {
    // The random part differs between requests, so it is read back from the recorded request and
    // used to rebuild the signature, instead of being expected as a fixed value.
    const std::string random = recordedRandom(requests[0]);
    // The signature is the MD5 of super_user_id, game_id, service_id, random and the key, joined
    // without separators: "100001" + "10086" + "s-9" + random + key. Changing the order of the
    // parts changes the digest.
    const std::string sign = md5(std::string("100001") + "10086" + "s-9" + random + kRoleKey);
    // Empty fields are still sent, as "describe=&" and "experience=&". A space becomes %20 and not
    // "+", and 金币 goes out as its six UTF-8 bytes, each escaped. os_type comes after the signature
    // here, whereas in an order it stands before random.
    expectRawForm(requests[0],
                  "super_user_id=100001&game_id=10086&service_id=s-9&service_name=Server%209&"
                  "role_id=r-1&role_name=Hero&role_level=30&power_value=12345&describe=&"
                  "money=%E9%87%91%E5%B8%81&experience=&random=" +
                      random + "&sign=" + sign + "&os_type=2&");
  }
  auto form = requests[0].form;
  const std::string random = form["random"];
  ASSERT_EQ(random.size(), 5u);
  EXPECT_EQ(form["sign"],
            md5(std::string(ChannelSDKServer::kSuperUserID) + kGameID + "s-9" + random + kRoleKey));
  // random and sign have been checked by themselves and are taken out of this copy, so the
  // remaining fields can be compared with a fixed map, where an extra field fails as surely as a
  // missing one.
  form.erase("random");
  form.erase("sign");
  EXPECT_EQ(form,
            (std::map<std::string, std::string>{{"super_user_id", ChannelSDKServer::kSuperUserID},
                                                {"game_id", kGameID},
                                                {"service_id", "s-9"},
                                                {"service_name", "Server 9"},
                                                {"role_id", "r-1"},
                                                {"role_name", "Hero"},
                                                {"role_level", "30"},
                                                {"power_value", "12345"},
                                                {"describe", ""},
                                                {"money", "金币"},
                                                {"experience", ""},
                                                {"os_type", "2"}}));
  // The platform hears of the role separately from the channel request, so its report is awaited
  // before element 0 is read.
  ASSERT_TRUE(waitFor([&] { return recorder_->roleReports().size() == 1; }));
  auto report = recorder_->roleReports()[0];
  EXPECT_EQ(report.roleId, ChannelSDKServer::kRoleID);  // the channel's role id
  EXPECT_EQ(report.roleName, "Hero");
  EXPECT_EQ(report.roleLevel, "30");
  EXPECT_EQ(report.zoneId, "s-9");
  EXPECT_EQ(report.zoneName, "Server 9");
  EXPECT_EQ(report.attach, "");
  auto replies = gamePage_->repliesWithAction("uploadGameRoleInfo");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["data"], os::Value(""));
}

// Two orders run one after the other, the first paid and the second failed, so each answer must
// carry its own order's numbers and not those of the other.
TEST_F(GameHostE2E, PayOpensTheCashierAndAnswersEachOutcome) {
  launch();
  login();
  reportRole();

  ASSERT_TRUE(gamePage_->post("pay", order("cp-1")));
  ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == 1; }));
  auto requests = sdk_.requestsTo("order/index");
  ASSERT_EQ(requests.size(), 1u);
  // Used for both orders, with only the game's order number changing; the random part and the
  // signature are taken anew from each request.
  auto expectOrderBody = [](const os::testing::HttpRequestRecord& request,
                            const std::string& cpOrder) {
    const std::string random = recordedRandom(request);
    // An order signs other fields than a role report does: super_user_id, platform_id,
    // game_order_sn, game_id, random and the key. For the first order that is "100001" + "256" +
    // "cp-1" + "10086" + random + key.
    const std::string sign =
        md5(std::string("100001") + "256" + cpOrder + "10086" + random + kRoleKey);
    expectRawForm(request,
                  "good_id=g-1&good_name=GoldPack60&platform_id=256&game_id=10086&"
                  "game_order_sn=" +
                      cpOrder +
                      "&package=com.zelt.gamehost&super_user_id=100001&"
                      "power_value=12345&money=6.00&service_id=s-9&"
                      "service_name=Server%209&role_id=r-1&role_name=Hero&"
                      "remark=first&os_type=2&random=" +
                      random + "&sign=" + sign + "&");
  };
  expectOrderBody(requests[0], "cp-1");
  auto form = requests[0].form;
  const std::string random = form["random"];
  EXPECT_EQ(form["sign"], md5(std::string(ChannelSDKServer::kSuperUserID) + "256" + "cp-1" +
                              kGameID + random + kRoleKey));
  form.erase("random");
  form.erase("sign");
  EXPECT_EQ(form,
            (std::map<std::string, std::string>{{"good_id", "g-1"},
                                                {"good_name", "GoldPack60"},
                                                {"platform_id", "256"},
                                                {"game_id", kGameID},
                                                {"game_order_sn", "cp-1"},
                                                {"package", kPackage},
                                                {"super_user_id", ChannelSDKServer::kSuperUserID},
                                                {"power_value", "12345"},
                                                {"money", "6.00"},
                                                {"service_id", "s-9"},
                                                {"service_name", "Server 9"},
                                                {"role_id", "r-1"},
                                                {"role_name", "Hero"},
                                                {"remark", "first"},
                                                {"os_type", "2"}}));
  auto payment = recorder_->payments()[0];
  EXPECT_EQ(payment.roleid, ChannelSDKServer::kRoleID);
  // The amount stays the text "6.00" from the page's order through the signed form to the cashier;
  // turning it into a number on the way would lose the two decimals.
  EXPECT_EQ(payment.money, "6.00");
  EXPECT_EQ(payment.serverid, "s-9");
  EXPECT_EQ(payment.productName, "GoldPack60");
  EXPECT_EQ(payment.productDesc, "GoldPack60");
  // The channel's order number travels to the cashier as attach, and the page finds the same
  // number in its answer below.
  EXPECT_EQ(payment.attach, "ZELT000001");

  ASSERT_TRUE(recorder_->completePayment(0));
  ASSERT_TRUE(waitForReplies("payNotify"));
  // order_id and channel_order both hold the channel's number, while cp_order holds the game's
  // own, by which the page can match the answer to its order.
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[0]["data"],
            os::Value::dict({{"status", "1"},
                             {"order_id", "ZELT000001"},
                             {"channel_order", "ZELT000001"},
                             {"cp_order", "cp-1"}}));

  ASSERT_TRUE(gamePage_->post("pay", order("cp-2")));
  ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == 2; }));
  EXPECT_EQ(recorder_->payments()[1].attach, "ZELT000002");
  requests = sdk_.requestsTo("order/index");
  ASSERT_EQ(requests.size(), 2u);
  expectOrderBody(requests[1], "cp-2");
  ASSERT_TRUE(recorder_->failPayment(1));
  // Replies add up over the whole test, so the second answer is awaited as a total of two and read
  // at index 1.
  ASSERT_TRUE(waitForReplies("payNotify", 2));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[1]["data"],
            os::Value::dict({{"status", "2"},
                             {"order_id", "ZELT000002"},
                             {"channel_order", "ZELT000002"},
                             {"cp_order", "cp-2"}}));
}

TEST_F(GameHostE2E, FailedChannelRequestsReachThePageAndTheScreen) {
  launch();
  // A login whose channel reply is an error page: no "loginNotify", the text shown.
  sdk_.replyOnce("login/index", ScriptedJSONServer::Reply::JSON(
                                    ChannelSDKServer::success(os::Value::dict(
                                        {{"super_user_id", "100001"}, {"token", "0123456789"}})),
                                    500));
  ASSERT_TRUE(gamePage_->post("login"));
  ASSERT_TRUE(recorder_->finishLogin("1747699200", "player1", "sign-0123456789"));
  ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); }));
  EXPECT_EQ(hudTexts_.back(), "服务器异常！");
  EXPECT_TRUE(gamePage_->repliesWithAction("loginNotify").empty());
  // The next login goes through.
  ASSERT_TRUE(gamePage_->post("login"));
  ASSERT_TRUE(recorder_->finishLogin("1747699200", "player1", "sign-0123456789"));
  ASSERT_TRUE(waitForReplies("loginNotify"));
  reportRole();

  // Orders whose replies fail: the page hears "not paid" for its own order.
  struct Case {
    const char* name;
    ScriptedJSONServer::Reply reply;
    const char* shown;
  };
  // The first case has a usable body under a failing status, the other two have bodies that are
  // not JSON. The text shown tells the two kinds apart.
  const Case cases[] = {
      {"500 with a success body",
       ScriptedJSONServer::Reply::JSON(
           ChannelSDKServer::success(os::Value::dict({{"order_id", "ZELT-X"}})), 500),
       "服务器异常！"},
      {"an HTML page", ScriptedJSONServer::Reply::raw("<html>维护中</html>"),
       "网络请求发生未知错误，请稍后再试！"},
      {"an empty body", ScriptedJSONServer::Reply::raw(""), "网络请求发生未知错误，请稍后再试！"},
  };
  std::size_t answered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is built before the counter is raised, so the first round uses cp-fail-1 and then
    // waits for one reply in total, the last uses cp-fail-3 and waits for three.
    const std::string cp = "cp-fail-" + std::to_string(answered + 1);
    sdk_.replyOnce("order/index", c.reply);
    hudTexts_.clear();
    ASSERT_TRUE(gamePage_->post("pay", order(cp)));
    ASSERT_TRUE(waitForReplies("payNotify", ++answered));
    // Both channel numbers are empty even when the failed reply carried "ZELT-X", so nothing is
    // taken from a body under status 500. The game's own number is still returned, so the page
    // knows which order failed.
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"],
              os::Value::dict(
                  {{"status", "2"}, {"order_id", ""}, {"channel_order", ""}, {"cp_order", cp}}));
    ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); }));
    EXPECT_EQ(hudTexts_.back(), c.shown);
  }
  EXPECT_TRUE(recorder_->payments().empty());

  // A role report of nulls is dropped by the bridge, unanswered; a 10 MB
  // order is dropped before it is parsed.
  const std::size_t roles = sdk_.requestCount("role/index");
  ASSERT_TRUE(gamePage_->post("uploadGameRoleInfo",
                              os::Value::dict({{"role_id", os::Value::null()},
                                               {"role_name", os::Value::null()},
                                               {"service_id", os::Value::null()},
                                               {"service_name", os::Value::null()}})));
  os::Value huge = order("cp-huge");
  os::MutableDict hugeOrder = os::MutableDict::from(huge.mutableCopy());
  // 10u << 20 is 10,485,760 characters in the product name alone; the other fields are those of an
  // ordinary order, so its size is what sets it apart.
  hugeOrder.set("good_name", std::string(10u << 20, 'x'));
  ASSERT_TRUE(gamePage_->post("pay", hugeOrder.value()));
  // The next order goes through to the cashier.
  ASSERT_TRUE(gamePage_->post("pay", order("cp-ok")));
  // This order was posted after the two dropped messages, and no payment had been recorded before
  // them. Its arrival as the only payment therefore shows that the huge order never reached the
  // cashier, and the counts below are read only now for the same reason.
  ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == 1; }));
  EXPECT_EQ(sdk_.requestCount("role/index"), roles);
  // Three failed orders and "cp-ok" make four requests; the huge order would have been a fifth.
  ASSERT_EQ(sdk_.requestsTo("order/index").size(), std::size(cases) + 1);
  EXPECT_EQ(sdk_.requestsTo("order/index").back().form.at("game_order_sn"), "cp-ok");
  // The one reply belongs to the reportRole() call earlier in this test, so the report of nulls
  // was given no answer.
  EXPECT_EQ(gamePage_->repliesWithAction("uploadGameRoleInfo").size(), 1u);
  // Still three: "cp-ok" has opened the cashier but has been neither completed nor failed, so the
  // page has heard nothing about it yet.
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), answered);
}

TEST_F(GameHostE2E, LogoutFromThePageAnswersAndReloads) {
  launch();
  login();
  ASSERT_EQ(page_.requestsTo("/index.html").size(), 1u);
  ASSERT_TRUE(gamePage_->post("logout"));
  // Read without waiting, so the platform's logout has to be called before post() returns; moving
  // that call to a later turn of the queue would break this line.
  EXPECT_EQ(recorder_->logoutCount(), 1);
  ASSERT_TRUE(waitForReplies("clientlogout"));
  EXPECT_EQ(gamePage_->repliesWithAction("clientlogout")[0]["data"], os::Value(""));
  // The first load was counted before the logout, so a total of two means exactly one reload.
  ASSERT_TRUE(waitFor([&] { return page_.requestsTo("/index.html").size() == 2; }));
  ASSERT_TRUE(waitFor([&] { return !host_->isSpinning(); }));
}

TEST_F(GameHostE2E, LogoutFromThePlatformAnswersAndReloads) {
  launch();
  login();
  ASSERT_TRUE(recorder_->logoutFromUserCenter());
  ASSERT_TRUE(waitForReplies("clientlogout"));
  // The platform started this logout itself, so the host must not call the platform's logout in
  // return; when the page asks for it, the count is one.
  EXPECT_EQ(recorder_->logoutCount(), 0);
  ASSERT_TRUE(waitFor([&] { return page_.requestsTo("/index.html").size() == 2; }));
  // Another failure of the login window is no logout.
  ASSERT_TRUE(recorder_->failLogin(-1, os::Value("取消")));
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  // The count stays at the one answer from the user centre's logout, read after the loads have
  // ended so that a wrong second one would have had time to show.
  EXPECT_EQ(gamePage_->repliesWithAction("clientlogout").size(), 1u);
}

TEST_F(GameHostE2E, RoleReportChecksNameTheFirstMissingField) {
  launch();
  // Before the channel login the host hands the core "{}".
  ASSERT_TRUE(gamePage_->post("uploadGameRoleInfo", role()));
  ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); }));
  // With "{}" every field is missing at once, so the first text shown also tells which check comes
  // first: the one for super_user_id.
  EXPECT_EQ(hudTexts_[0], "请先获取登录回调的super_user_id");

  login();
  // The host drops page reports without role id, service id, service name or
  // role name and fills in the level, so these reach the core directly.
  const os::Value full = os::Value::dict({{"super_user_id", ChannelSDKServer::kSuperUserID},
                                          {"service_id", "s-9"},
                                          {"service_name", "Server 9"},
                                          {"role_id", "r-1"},
                                          {"role_name", "Hero"},
                                          {"role_level", "30"},
                                          {"power_value", "1"}});
  struct Case {
    const char* field;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"super_user_id", "请先获取登录回调的super_user_id"},
      {"role_id", "roleid为空"},
      {"service_id", "service_id为空"},
      {"service_name", "service_name为空"},
      {"role_name", "role_name为空"},
      {"role_level", "role_level为空"},
  };
  for (const auto& c : cases) {
    os::MutableDict data = os::MutableDict::from(full.mutableCopy());
    // The field is overwritten with the text "(null)" rather than removed, so the check has to
    // treat that text as missing. Only one field is spoilt per round, which ties each message to
    // its field.
    data.set(c.field, os::Value("(null)"));
    auto json = os::foundation::JSONSerialization::dataWithJSONObject(data.value());
    ASSERT_TRUE(json);
    hudTexts_.clear();
    VEVEvozAvodez::sharedInstance().zelt_superRoleUpdate(std::string(json->begin(), json->end()));
    ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); })) << c.field;
    EXPECT_EQ(hudTexts_[0], c.message) << c.field;
  }
  // All the checks come before the network: none of the refused reports, neither the page's nor
  // the six direct ones, leaves a request or reaches the platform.
  EXPECT_EQ(sdk_.requestCount("role/index"), 0u);
  EXPECT_TRUE(recorder_->roleReports().empty());
}

TEST_F(GameHostE2E, OrderChecksNameTheFirstMissingField) {
  launch();
  login();
  // Before any role reply every order is refused first for the missing role.
  hudTexts_.clear();
  // The order itself is complete. It is refused only because no role has been reported, and
  // reportRole() below lifts that, so the later cases can reach the checks of single fields.
  ASSERT_TRUE(gamePage_->post("pay", order("cp-0")));
  ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); }));
  EXPECT_EQ(hudTexts_[0], "请先调用上报角色方法");

  reportRole();
  struct Case {
    const char* field;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"role_id", "角色id为空"},
      {"good_id", "good_id为空"},
      {"good_name", "good_name为空"},
      {"game_order_sn", "game_order_sn为空"},
      {"money", "money传入数据有误"},
      {"service_id", "service_id为空"},
      {"service_name", "service_name为空"},
      {"role_name", "role_name为空"},
  };
  for (const auto& c : cases) {
    os::MutableDict data = os::MutableDict::from(order("cp-x").mutableCopy());
    // Here the key is removed altogether, and the order goes through the page, since the host
    // passes incomplete orders on to the core's checks. The absent amount is reported as bad data
    // and not as empty, unlike the other fields.
    data.remove(c.field);
    hudTexts_.clear();
    ASSERT_TRUE(gamePage_->post("pay", data.value()));
    ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty(); })) << c.field;
    EXPECT_EQ(hudTexts_[0], c.message) << c.field;
  }
  // Neither the order without a role nor the eight incomplete ones may create a channel order or
  // open the cashier.
  EXPECT_EQ(sdk_.requestCount("order/index"), 0u);
  EXPECT_TRUE(recorder_->payments().empty());
}

}  // namespace
