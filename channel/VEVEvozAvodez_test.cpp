/*
 * Drives the channel singleton VEVEvozAvodez from both ends: tests play the game host that calls
 * it, a scripted HTTP server answers its requests, and a recorder takes the place of the platform
 * SDK. The usual path is launch, login, role report, order and payment, and later steps need the
 * state that earlier ones leave behind, such as the channel's user id and role id. Results are
 * checked in four places: the form the server received, the calls the recorder kept, the callbacks
 * the host collected and the text on the HUD. Since replies come back through the main queue,
 * tests wait by running that queue until a condition holds. For things that must not happen, they
 * mostly drain the queue first and then check that nothing arrived. The core, the HUD and the SDK
 * backend are shared by the whole process, so the fixture sets them up and resets them around each
 * test.
 */
#include "channel/VEVEvozAvodez.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/libZELTLightChannel.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/TimeZone.h"
#include "os/base/URL.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/HttpServer.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "tests/servers/ChannelSDKServer.h"

namespace {

using os::Value;
using Reply = ScriptedJSONServer::Reply;

// Has to match the game_id that SetUp writes as literal text into ZELTPLIST.plist, because launch
// reads the id from there and the expected forms and signatures use this constant.
constexpr const char* kGameId = "1001";
// Written to Info.plist by SetUp and expected again as the "package" entry of the order form.
constexpr const char* kBundleId = "com.zelt.gamehost";

// The game host's side: every call, in order, with the thread it came on.
class RecordingHost : public VEVEvozAvodezDelegate {
 public:
  // One entry per callback, in order of arrival. Tests use the sizes as wait conditions, so a
  // callback that fires twice or for the wrong event shows up as a wrong count.
  std::vector<Value> logins, roles, paySuccesses, payFailures;
  std::vector<std::string> logouts, canEnter;
  std::vector<std::string> events;  // call names, and "notification" for the pay-success post
  // Starts true and can only drop to false, so one callback on a wrong thread marks the whole
  // test. Atomic because that callback would write it from another thread while the test reads it.
  std::atomic<bool> allOnMain{true};

  void zelt_LightGetChannelLoginCallBack(const Value& result) override {
    note("login");
    logins.push_back(result);
  }
  void getUpdateRoleCallBack(const Value& reply) override {
    note("role");
    roles.push_back(reply);
  }
  void canEnterListenCallBack(const std::string& answer) override {
    note("canEnter");
    canEnter.push_back(answer);
  }
  void getPaySuccessCallBack(const Value& record) override {
    note("paySuccess");
    paySuccesses.push_back(record);
  }
  void getPayFailCallBack(const Value& record) override {
    note("payFail");
    payFailures.push_back(record);
  }
  void logOutCallBack(const std::string& text) override {
    note("logout");
    logouts.push_back(text);
  }
  // Called first in each callback, which gives events one common order across all kinds. The
  // payment test also calls it directly to place the notification in the same sequence.
  void note(std::string name) {
    if (!os::dispatch::isMainThread()) allOnMain = false;
    events.push_back(std::move(name));
  }
};

// The core's role and order entry points take JSON text, so the dictionaries built here pass
// through this. A value that cannot be serialized gives an empty string instead of a failure.
std::string jsonText(const Value& value) {
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(value);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// A dictionary with some entries replaced (nil removes the key).
Value with(const Value& base, std::vector<std::pair<std::string, Value>> changes) {
  // Works on a mutable copy, so the base can serve many cases. Replacement is by top-level key:
  // giving "data" replaces the whole nested dictionary and merges nothing. Value() removes a key
  // while Value::null() stores a JSON null, and the tables below rely on that difference.
  os::MutableDict dict = os::MutableDict::from(base.mutableCopy());
  for (auto& [key, value] : changes) dict.set(key, value);
  return dict.value();
}

std::string md5(const std::string& text) { return os::crypto::md5Hex(text); }

// Holds the fake surroundings of the core and the helpers that walk it through its steps. Helpers
// that return bool report whether the awaited effect came, so a test wraps them in ASSERT_TRUE
// when its later steps depend on them.
class ChannelCoreTest : public ::testing::Test {
 protected:
  // Files, server address and SDK backend are in place before a test launches the core, since
  // launch reads the game id, sends "init" and starts the facade. The test launches by itself,
  // which leaves it time to change a file or script a reply first.
  void SetUp() override {
    env_.write("Bundle/Info.plist", plist("<key>CFBundleIdentifier</key><string>" +
                                          std::string(kBundleId) + "</string>"));
    env_.write("Bundle/ZELTPLIST.plist", plist("<key>game_id</key><string>1001</string>"));
    ASSERT_TRUE(sdk_.start());
    ZELTServerConfig::sharedInstance().setChannelSDKServerURL(sdk_.baseURL());
    // Without fades the HUD text changes at once, so the polling helpers do not depend on
    // animation time.
    ZELTProgressHUD::setFadeInAnimationDuration(0);
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    recorder_ = std::make_shared<MVmsSDKRecorder>();
    MVmsSDK::setBackend(recorder_);
    core().resetState();
    // A new host for each test, so the counters of its callbacks start at zero.
    host_ = std::make_shared<RecordingHost>();
    core().zelt_setStartLoginListener(host_);
  }
  void TearDown() override {
    ZELTNetworkManager::setMaximumResponseBodyLength(
        ZELTNetworkManager::kMaximumResponseBodyLength);
    // The HUD is dismissed and the queue drained while server, recorder and host still exist, so
    // leftover work runs against live objects. Only then is the core reset and the recorder
    // detached.
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    core().resetState();
    libZELTLightChannel::sharedInstance().setDelegate(nullptr);
    MVmsSDK::setBackend(nullptr);
    ZELTServerConfig::sharedInstance().reset();
    // Undoes the fixed zone some tests set; the setting is process-wide and would shift dates in
    // later tests.
    os::TimeZone::setSystemTimeZone(nullptr);
  }

  static VEVEvozAvodez& core() { return VEVEvozAvodez::sharedInstance(); }
  static os::ui::Application& app() { return os::ui::Application::sharedInstance(); }
  static std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
  }

  // Launch, and wait for the "init" reply to be handled.
  void launch() {
    // The capture begins before the launch so the awaited line cannot be missed. The wait depends
    // on the log text "init reply", so changing that message in the core breaks nearly every test
    // here. A failed ASSERT leaves this helper only; the test itself goes on.
    os::testing::LogCapture capture;
    EXPECT_TRUE(core().application_didFinishLaunchingWithOptions(app(), Value()));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return capture.contains("init reply"); }));
  }

  // The platform login, then the channel login; true when the host got its result.
  bool login(const Value& platformUser = "player01") {
    // The count is taken before the login starts, so the helper also works for a second or third
    // login in one test. The result is false when the recorder cannot finish a platform login or
    // when no new callback comes in time.
    const std::size_t before = host_->logins.size();
    core().zelt_lightLoginStart();
    if (!recorder_->finishLogin("1700000000", platformUser, "sign-abcdef")) return false;
    return os::testing::runMainUntil([&] { return host_->logins.size() > before; });
  }
  // A channel login whose reply is refused; waits until it was looked at.
  void refusedLogin(const Reply& reply) {
    // A refusal brings no host callback to wait for, so the log line is the signal. The final
    // drain gives a wrongly sent callback time to arrive, which makes the caller's check of an
    // unchanged count meaningful.
    os::testing::LogCapture capture;
    sdk_.replyOnce("login/index", reply);
    core().zelt_lightLoginStart();
    ASSERT_TRUE(recorder_->finishLogin("1700000000", "player01", "sign-abcdef"));
    ASSERT_TRUE(
        os::testing::runMainUntil([&] { return capture.contains("channel login refused"); }));
    os::testing::runUntilIdle();
  }

  // The role report the game host builds from the page.
  static Value roleReport() {
    // Some values are awkward on purpose: power_value is the text "(null)", which the form must
    // carry as "1", and describe is empty, which is allowed. "r9" is the game's own role id,
    // distinct from the id the channel returns.
    return Value::dict({{"super_user_id", ChannelSDKServer::kSuperUserID},
                        {"service_id", "s1"},
                        {"service_name", "一服"},
                        {"role_id", "r9"},
                        {"role_name", "勇者"},
                        {"role_level", "30"},
                        {"power_value", "(null)"},
                        {"describe", ""},
                        {"money", "金币"},
                        {"experience", ""}});
  }
  bool reportRole(const Value& report = roleReport()) {
    // Waits for the host's role callback, so true means the report was accepted and handled.
    // Refused reports must call the core directly, since this would wait in vain.
    const std::size_t before = host_->roles.size();
    core().zelt_superRoleUpdate(jsonText(report));
    return os::testing::runMainUntil([&] { return host_->roles.size() > before; });
  }
  // The channel order JSON the game host builds from the page's "pay".
  static Value order(const std::string& gameOrderSn = "cp-001") {
    // The space in good_name and the "(null)" remark are there to be cleaned: the form must carry
    // "60钻石" and an empty remark. There is no power_value here; the order form takes it from the
    // earlier role report.
    return Value::dict({{"good_id", "g1"},
                        {"good_name", "60 钻石"},
                        {"game_order_sn", gameOrderSn},
                        {"role_level", "30"},
                        {"super_user_id", ChannelSDKServer::kSuperUserID},
                        {"money", "6"},
                        {"service_id", "s1"},
                        {"service_name", "一服"},
                        {"role_id", "r9"},
                        {"role_name", "勇者"},
                        {"remark", "(null)"}});
  }
  // Places an order the server accepts with the channel order id; true when
  // the cashier opened.
  bool placeOrder(const std::string& channelOrderId, const std::string& gameOrderSn) {
    // Needs a login and an accepted role report first, otherwise the core refuses the order before
    // sending it. The number of payments is compared with the one before, so several cashiers can
    // be opened in one test.
    const std::size_t before = recorder_->payments().size();
    sdk_.replyOnce(
        "order/index",
        Reply::JSON(ChannelSDKServer::success(Value::dict({{"order_id", channelOrderId}}))));
    core().zelt_superOrder(jsonText(order(gameOrderSn)));
    return os::testing::runMainUntil([&] { return recorder_->payments().size() > before; });
  }

  // The text the channel HUD shows now ("" when it shows nothing).
  static std::string hudText() {
    // A view that is gone and a view whose label is hidden both count as showing nothing, so an
    // old text left in a hidden label is not mistaken for a message.
    auto hud = ZELTProgressHUD::sharedView();
    if (!ZELTProgressHUD::iZELTisible() || hud->statusLabel()->isHidden()) return "";
    return hud->statusLabel()->text();
  }
  // Waits for an exact match and not for a part of the text. An empty argument would match a blank
  // HUD at once, so it says nothing about a message to come.
  static bool hudShows(const std::string& text) {
    return os::testing::runMainUntil([&] { return hudText() == text; });
  }
  // Needed between cases that expect the same text: the message of the previous case would
  // otherwise satisfy the next hudShows without a new one being shown.
  static void clearHUD() {
    ZELTProgressHUD::dismiss();
    os::testing::runMainUntil([] { return hudText().empty(); });
  }

  // Members are destroyed in reverse order, so the environment with its bundle files outlives the
  // server, the recorder and the host.
  os::foundation::testsupport::ScopedEnvironment env_;
  ChannelSDKServer sdk_;
  std::shared_ptr<MVmsSDKRecorder> recorder_;
  std::shared_ptr<RecordingHost> host_;
};

// --- launch ------------------------------------------------------------------------------

TEST_F(ChannelCoreTest, LaunchReadsTheGameIdSendsInitAndLaunchesTheFacade) {
  launch();
  EXPECT_EQ(core().zeltgameid(), kGameId);
  EXPECT_EQ(core().platform_id(), "256");
  ASSERT_EQ(sdk_.requestCount("init"), 1u);
  const auto init = *sdk_.lastRequestTo("init");
  EXPECT_EQ(init.method, "POST");
  // Comparing the whole map also catches an entry that should not be there, which checks on single
  // keys would miss.
  EXPECT_EQ(init.form, (std::map<std::string, std::string>{
                           {"platform_id", "256"}, {"game_id", kGameId}, {"os_type", "2"}}));
  EXPECT_EQ(recorder_->launchCount(), 1);
}

// A notice is shown when the reply has code 200, as text or number, and a usable title inside
// data.notice_data. Each refused case breaks one of these conditions; the shapes with a text or
// null for notice_data also check that the core copes with a wrong type.
TEST_F(ChannelCoreTest, TheInitReplyDecidesWhetherTheNoticeIsShown) {
  struct Case {
    const char* name;
    Value reply;
    bool shown;
  };
  const Value notice = ChannelSDKServer::initWithNotice("维护公告", "今晚维护", "https://n/1", "2");
  const Case cases[] = {
      {"titled notice", notice, true},
      {"code as the number 200", with(notice, {{"code", 200}}), true},
      {"code 500", with(notice, {{"code", "500"}}), false},
      {"title \"(null)\"", ChannelSDKServer::initWithNotice("(null)", "x"), false},
      {"empty title", ChannelSDKServer::initWithNotice("", "x"), false},
      {"title null",
       with(notice,
            {{"data", Value::dict({{"notice_data", Value::dict({{"notice_title", Value::null()},
                                                                {"notice_content", "x"}})}})}}),
       false},
      {"no title",
       with(notice, {{"data", Value::dict({{"notice_data", Value::dict({{"notice_url", "u"}})}})}}),
       false},
      {"empty notice_data",
       ChannelSDKServer::success(Value::dict({{"notice_data", Value::dict()}})), false},
      {"notice_data a text", ChannelSDKServer::success(Value::dict({{"notice_data", "公告"}})),
       false},
      {"notice_data null", ChannelSDKServer::success(Value::dict({{"notice_data", Value::null()}})),
       false},
      {"no data", ChannelSDKServer::success(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new factory for each case starts the notice count at zero, although the core is launched
    // again and again without a reset between the cases.
    auto factory = std::make_shared<ZELTStoreViewRecorder>();
    core().setStoreViewFactory(factory);
    // Scripted before the launch, because the launch is what sends "init".
    sdk_.replyOnce("init", Reply::JSON(c.reply));
    launch();
    if (!c.shown) {
      EXPECT_TRUE(factory->notices.empty());
      continue;
    }
    ASSERT_EQ(factory->notices.size(), 1u);
    const auto& view = *factory->notices[0];
    EXPECT_EQ(view.notice_title, "维护公告");
    EXPECT_EQ(view.notice_content, "今晚维护");
    EXPECT_EQ(view.notice_url, "https://n/1");
    EXPECT_EQ(view.notice_type, "2");
    EXPECT_EQ(view.shows, 1);
  }
}

// An id of spaces counts as none. The facade is still launched once and the call still answers
// true, so a missing id stops the "init" request and not the start of the application.
TEST_F(ChannelCoreTest, LaunchWithoutAGameIdSendsNoInit) {
  env_.write("Bundle/ZELTPLIST.plist", plist("<key>game_id</key><string>  </string>"));
  // The launch() helper is no use here: it waits for an "init" reply, and none will come.
  os::testing::LogCapture capture;
  EXPECT_TRUE(core().application_didFinishLaunchingWithOptions(app(), Value()));
  EXPECT_EQ(core().zeltgameid(), "");
  EXPECT_EQ(recorder_->launchCount(), 1);
  // Draining first gives a wrongly sent request time to reach the server, so the zero below is not
  // just a matter of looking too early.
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("init"), 0u);
  EXPECT_TRUE(capture.contains("ZELTPLIST has no game_id"));
}

// No factory is set here, so the notice has nowhere to go. The launch must still finish normally
// and leave a log line that tells why nothing appeared.
TEST_F(ChannelCoreTest, ANoticeWithoutAViewFactoryIsOnlyLogged) {
  sdk_.replyOnce("init", Reply::JSON(ChannelSDKServer::initWithNotice("公告", "内容")));
  os::testing::LogCapture capture;
  launch();
  EXPECT_TRUE(capture.contains("not shown: no notice view available"));
}

// The recorder can take the place of several store views. Checking that the other lists are empty
// shows that handling the notice does not open one of them as well.
TEST_F(ChannelCoreTest, LaunchShowsTheNoticeAndNoOtherStoreView) {
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  core().setStoreViewFactory(views);
  sdk_.replyOnce("init", Reply::JSON(ChannelSDKServer::initWithNotice("公告", "内容", "u", "1")));
  launch();
  ASSERT_EQ(views->notices.size(), 1u);
  EXPECT_EQ(views->notices[0]->notice_title, "公告");
  EXPECT_EQ(views->notices[0]->notice_content, "内容");
  EXPECT_EQ(views->notices[0]->notice_url, "u");
  EXPECT_EQ(views->notices[0]->notice_type, "1");
  EXPECT_EQ(views->notices[0]->shows, 1);
  EXPECT_TRUE(views->timePops.empty());
  EXPECT_TRUE(views->gmShops.empty());
  EXPECT_TRUE(views->levelPops.empty());
  EXPECT_TRUE(views->resourceHalls.empty());
  EXPECT_TRUE(views->notOpens.empty());
  EXPECT_TRUE(views->luckyPlayers.empty());
}

TEST_F(ChannelCoreTest, LaunchAndEveryLogoutPutTheStoreFlagsBack) {
  // The flag values the core must have after a launch and after a logout of either kind. The label
  // tells which of the three moments failed, since the same four checks run for each.
  auto expectLaunchFlags = [](const char* when) {
    EXPECT_TRUE(core().isRunLogic()) << when;
    EXPECT_FALSE(core().isHallOpen()) << when;
    EXPECT_FALSE(core().isTimeStore()) << when;
    EXPECT_EQ(core().shop_type(), "3") << when;
  };
  // Sets each flag to a value other than its launch value, so the checks after a logout cannot
  // pass because nothing had changed.
  auto disturb = [] {
    core().setIsRunLogic(false);
    core().setIsHallOpen(true);
    core().setIsTimeStore(true);
    core().setShop_type("1");
  };
  launch();
  expectLaunchFlags("after launch");
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());

  disturb();
  core().zelt_logout();
  // Checked without running the queue: on the main thread a page logout takes effect before the
  // call returns.
  expectLaunchFlags("after a page logout");
  EXPECT_EQ(core().roleid(), "");

  // Works without another login because the channel's user id outlives a logout; only the role has
  // to be reported again.
  ASSERT_TRUE(reportRole());
  disturb();
  ASSERT_TRUE(recorder_->logoutFromUserCenter());
  // Two, because the page logout above already added the first entry. Unlike that one, the
  // platform's logout is waited for on the main queue.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->logouts.size() == 2; }));
  expectLaunchFlags("after a platform logout");
  EXPECT_EQ(core().roleid(), "");
}

// The role is dropped only when a login happens while the time store flag is set. The plain second
// login comes first to show that a login alone leaves the role id in place.
TEST_F(ChannelCoreTest, ANewLoginWhileTheTimeStoreRunsForgetsTheRole) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  // Without the time store a new login keeps the role.
  ASSERT_TRUE(login());
  EXPECT_EQ(core().roleid(), ChannelSDKServer::kRoleID);

  core().setIsTimeStore(true);
  os::testing::LogCapture capture;
  ASSERT_TRUE(login());
  // The host's result ends login(), but the store refresh may still be queued behind it, so the
  // queue is drained before the role id and the log are checked.
  os::testing::runUntilIdle();
  EXPECT_EQ(core().roleid(), "");
  EXPECT_TRUE(capture.contains("store refresh"));
  // Orders need a role again.
  core().zelt_superOrder(jsonText(order()));
  EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoRoleReported));
}

TEST_F(ChannelCoreTest, ApplicationEventsAreForwardedAndEveryURLIsAnsweredYes) {
  // The platform is told to refuse, yet the core must answer true. This shows that its answer does
  // not depend on what the platform returns.
  recorder_->setURLAnswer(false);
  auto url = os::URL::parse("CkplwhSnkKklHekyvg1001://safepay/?result=1");
  EXPECT_EQ(core().application_openURL_options(app(), url, Value()), std::optional<bool>(true));
  EXPECT_EQ(core().application_openURL_sourceApplication_annotation(app(), url, "w", Value()),
            std::optional<bool>(true));
  EXPECT_EQ(core().application_handleOpenURL(app(), os::URL::parse("other://x")),
            std::optional<bool>(true));
  // Three URLs through three entry points, including one with a foreign scheme: the core passes
  // them on without choosing among them.
  ASSERT_EQ(recorder_->openedURLs().size(), 3u);
  EXPECT_EQ(recorder_->openedURLs()[0].url, "CkplwhSnkKklHekyvg1001://safepay/?result=1");

  recorder_->setOrientationMask(os::ui::kInterfaceOrientationMaskPortrait);
  // Here the platform's answer does count: the mask set on the recorder must come back unchanged.
  EXPECT_EQ(
      core().application_supportedInterfaceOrientationsForWindow(app(), nullptr),
      std::optional<os::ui::InterfaceOrientationMask>(os::ui::kInterfaceOrientationMaskPortrait));
  // These three events must cause no call to the platform, so the recorder's call count is
  // compared before and after.
  const auto before = recorder_->calls().size();
  core().applicationWillResignActive(app());
  core().applicationDidEnterBackground(app());
  core().applicationWillTerminate(app());
  EXPECT_EQ(recorder_->calls().size(), before);
}

// --- login -------------------------------------------------------------------------------

TEST_F(ChannelCoreTest, LoginRunsThePlatformWindowThenTheChannelLogin) {
  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Asia/Shanghai"));
  // The clock and the zone are fixed because the birthday in the result is derived from today's
  // date: 2025-05-20 less 19 years, 2 months and 1 day is 2006-03-19.
  os::testing::useManualClock(1747713600);  // 2025-05-20 12:00 in Shanghai
  launch();
  core().zelt_lightLoginStart();
  ASSERT_EQ(recorder_->logins().size(), 1u);
  ASSERT_TRUE(recorder_->finishLogin("1700000000", "player01", "sign-abcdef"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->logins.size() == 1; }));

  const auto request = *sdk_.lastRequestTo("login/index");
  // Shows how the platform's answer is mapped: its first value goes out as channel_code, the user
  // as uid and the sign as token. This token is the platform's; the one the host receives below
  // comes from the channel server.
  EXPECT_EQ(request.form, (std::map<std::string, std::string>{{"game_id", kGameId},
                                                              {"token", "sign-abcdef"},
                                                              {"platform_id", "256"},
                                                              {"uid", "player01"},
                                                              {"channel_code", "1700000000"},
                                                              {"os_type", "2"}}));
  const std::string token = md5("tokenplayer01");  // the stand-in's token for the player
  // The whole dictionary is compared, so a further key handed to the host would fail the test too.
  EXPECT_EQ(host_->logins[0], Value::dict({{"super_user_id", ChannelSDKServer::kSuperUserID},
                                           {"token", token},
                                           {"auth", "1"},
                                           {"birthday", "2006-03-19"}}));
  EXPECT_TRUE(host_->allOnMain);
  EXPECT_EQ(core().super_user_id(), ChannelSDKServer::kSuperUserID);
  EXPECT_EQ(core().token(), token);
  // describe() turns text and number into the same text, so this holds for either form of the
  // code.
  EXPECT_EQ(os::describe(core().loginResponse()["code"]), "200");
}

// A refused reply must leave the stored identity and the host untouched. An accepted one replaces
// both the user id and the token.
TEST_F(ChannelCoreTest, TheChannelLoginNeedsCode200AUserIdAndATokenOfSixCharacters) {
  launch();
  ASSERT_TRUE(login());  // a first identity that refused replies must not overwrite
  struct Case {
    const char* name;
    Value reply;
    bool accepted;
  };
  // A nil data leaves the key out of the reply, which is a different case from a "data" that is
  // present but null or of the wrong type.
  auto reply = [](Value code, Value data) {
    return data.isNil() ? Value::dict({{"code", code}, {"msg", "m"}})
                        : Value::dict({{"code", code}, {"msg", "m"}, {"data", data}});
  };
  auto data = [](Value uid, Value token) {
    return Value::dict({{"super_user_id", uid}, {"token", token}});
  };
  // The limit lies between "12345" and "123456". The token "(null)" has exactly six characters, so
  // it is refused for being a printed nil and not for its length; the run of spaces is likewise
  // long enough but blank.
  const Case cases[] = {
      {"six characters", reply("200", data("u2", "123456")), true},
      {"code as the number 200", reply(200, data("u3", "abcdefgh")), true},
      {"five characters", reply("200", data("u4", "12345")), false},
      {"no data", reply("200", Value()), false},
      {"no token", reply("200", Value::dict({{"super_user_id", "u5"}})), false},
      {"token \"(null)\"", reply("200", data("u6", "(null)")), false},
      {"token of spaces", reply("200", data("u7", "       ")), false},
      {"no user id", reply("200", Value::dict({{"token", "abcdefgh"}})), false},
      {"code 500", reply("500", data("u8", "abcdefgh")), false},
      // Ids and tokens are texts or numbers, never a printed object.
      {"user id a number", reply("200", data(100009, "abcdefgh")), true},
      {"token an object", reply("200", data("u9", Value::dict({{"t", "abcdefgh"}}))), false},
      {"token a list", reply("200", data("u10", Value::array({"abcdefgh"}))), false},
      {"user id an object", reply("200", data(Value::dict({{"id", "u11"}}), "abcdefgh")), false},
      {"user id a Boolean", reply("200", data(true, "abcdefgh")), false},
      {"user id null", reply("200", data(Value::null(), "abcdefgh")), false},
      {"data a list", reply("200", Value::array({data("u12", "abcdefgh")})), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for each case, because accepted cases move the identity on and a refused one must
    // keep the latest.
    const std::string userBefore = core().super_user_id();
    const std::size_t before = host_->logins.size();
    // (A reply that is no JSON object is a failed request: see
    // FailedChannelRequestsShowTheFailureAndAFailedOrderAnswersTheHost.)
    const Reply scripted = Reply::JSON(c.reply);
    if (c.accepted) {
      sdk_.replyOnce("login/index", scripted);
      ASSERT_TRUE(login());
      // The host gets the user id as text even when the server sent a number: 100009 arrives as
      // "100009".
      EXPECT_EQ(host_->logins.back()["super_user_id"],
                Value(os::describe(c.reply["data"]["super_user_id"])));
      EXPECT_EQ(host_->logins.back()["token"], c.reply["data"]["token"]);
      EXPECT_EQ(core().token(), c.reply["data"]["token"].str());
    } else {
      refusedLogin(scripted);
      // refusedLogin() has already drained the queue, so a late callback would be counted here.
      EXPECT_EQ(host_->logins.size(), before);
      EXPECT_EQ(core().super_user_id(), userBefore);
    }
  }
}

// The years and months must come off before the day. From 2026-03-01 that gives 2007-01-01 and
// then 2006-12-31; taking the day first would give 2026-02-28 and end at 2006-12-28. The third
// case goes 2005-03-01 to 2005-02-28, across the end of a February without a leap day.
TEST_F(ChannelCoreTest, BirthdayIsTheCalendarDayNineteenYearsTwoMonthsAndADayAgo) {
  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Asia/Shanghai"));
  struct Case {
    double now;
    const char* birthday;
  };
  const Case cases[] = {
      {1747713600, "2006-03-19"},  // 2025-05-20
      {1772337600, "2006-12-31"},  // 2026-03-01: week-based year would say 2007
      {1714536000, "2005-02-28"},  // 2024-05-01
  };
  for (const Case& c : cases) {
    os::testing::useManualClock(c.now);
    EXPECT_EQ(
        VEVEvozAvodez::getTimeFromTimestamp(VEVEvozAvodez::ddpGetExpectTimestamp(-19, -2, -1)),
        c.birthday);
  }
  // Still in the Shanghai zone, where second 0 is 08:00 on the same calendar day.
  EXPECT_EQ(VEVEvozAvodez::getTimeFromTimestamp("0"), "1970-01-01");
}

TEST_F(ChannelCoreTest, CanEnterAsksTheServerAndAnswersOneOrZero) {
  // A fault that closes the connection without a reply, used at the end for the case where the
  // server cannot be heard.
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  launch();
  // Before the channel login.
  core().zelt_canEnterGameWithServiceID("s1", "一服");
  EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoSuperUserId));
  clearHUD();
  ASSERT_TRUE(login());

  struct Check {
    const char* serviceID;
    const char* serviceName;
    const char* message;
  };
  // Empty text, blanks and the printed "(null)" all count as missing, and the message names the
  // argument concerned.
  const Check checks[] = {{"", "一服", "service_id值有误"},
                          {"s1", "  ", "service_name值有误"},
                          {"(null)", "一服", "service_id值有误"}};
  for (const Check& c : checks) {
    SCOPED_TRACE(c.message);
    core().zelt_canEnterGameWithServiceID(c.serviceID, c.serviceName);
    EXPECT_TRUE(hudShows(c.message));
    clearHUD();
  }
  // The bad arguments and the call before the login were stopped in the core, so the server has
  // seen no request.
  EXPECT_EQ(sdk_.requestCount("login/enter"), 0u);

  // Spaces inside the arguments are removed, not just those at the ends: " s 1 " is sent as "s1"
  // and "一 服" as "一服".
  core().zelt_canEnterGameWithServiceID(" s 1 ", "一 服");
  // Waiting for a count of exactly 1 also shows that the refused calls above gave the host no
  // answer; they only showed a message.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->canEnter.size() == 1; }));
  EXPECT_EQ(host_->canEnter[0], "1");
  EXPECT_EQ(sdk_.lastRequestTo("login/enter")->form,
            (std::map<std::string, std::string>{{"game_id", kGameId},
                                                {"super_user_id", ChannelSDKServer::kSuperUserID},
                                                {"service_id", "s1"},
                                                {"service_name", "一服"}}));

  sdk_.replyOnce("login/enter", Reply::JSON(ChannelSDKServer::failure("服务器未开放")));
  core().zelt_canEnterGameWithServiceID("s1", "一服");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->canEnter.size() == 2; }));
  // A refusal by the server is an answer for the host as well as a text on the HUD.
  EXPECT_EQ(host_->canEnter[1], "0");
  EXPECT_TRUE(hudShows("服务器未开放"));

  sdk_.fault("login/enter", closed);
  core().zelt_canEnterGameWithServiceID("s1", "一服");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->canEnter.size() == 3; }));
  // A lost connection also gives "0", so the host is not left waiting once a request has been
  // sent.
  EXPECT_EQ(host_->canEnter[2], "0");
  EXPECT_TRUE(host_->allOnMain);
}

// --- logout ------------------------------------------------------------------------------

TEST_F(ChannelCoreTest, LogoutFromThePageReportsAtOnceAndForgetsTheRole) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  ASSERT_EQ(core().roleid(), ChannelSDKServer::kRoleID);

  core().zelt_logout();
  EXPECT_EQ(recorder_->logoutCount(), 1);
  // No queue is run between the call and this check, because the host must have its answer when
  // zelt_logout returns on the main thread.
  ASSERT_EQ(host_->logouts, std::vector<std::string>{"success"}) << "reported before returning";
  EXPECT_EQ(core().roleid(), "");
  // The channel identity stays until the next login.
  EXPECT_EQ(core().super_user_id(), ChannelSDKServer::kSuperUserID);

  // The order itself is complete; it is refused because the logout cleared the channel's role id.
  core().zelt_superOrder(jsonText(order()));
  EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoRoleReported));
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("order/index"), 0u);
}

TEST_F(ChannelCoreTest, LogoutFromThePlatformUserCentreReachesTheHost) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  ASSERT_TRUE(recorder_->failLogin(-2, "登录失败"));  // other codes are not a logout
  ASSERT_TRUE(recorder_->logoutFromUserCenter());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !host_->logouts.empty(); }));
  os::testing::runUntilIdle();
  // Exactly one entry: had the failed login with code -2 been taken for a logout, there would be
  // two.
  EXPECT_EQ(host_->logouts, std::vector<std::string>{"success"});
  EXPECT_EQ(core().roleid(), "");
  // The platform already knows of a logout it started, so the core must not call its logout in
  // return.
  EXPECT_EQ(recorder_->logoutCount(), 0);
  EXPECT_TRUE(host_->allOnMain);
}

TEST_F(ChannelCoreTest, AnEntryPointCalledOffTheMainThreadRunsOnTheMainQueue) {
  launch();
  // The call only hands the work over here, so unlike a logout on the main thread its callback has
  // to be waited for.
  os::dispatch::globalQueue()->async([] { VEVEvozAvodez::sharedInstance().zelt_logout(); });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !host_->logouts.empty(); }));
  EXPECT_TRUE(host_->allOnMain);
}

// --- role report -------------------------------------------------------------------------

TEST_F(ChannelCoreTest, RoleReportIsSignedSentAndHandedToThePlatform) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());

  const auto request = *sdk_.lastRequestTo("role/index");
  const std::string random = request.form.at("random");
  // Five digits and at least 10000, so the number has no leading zero and its length in the signed
  // text is constant.
  ASSERT_EQ(random.size(), 5u);
  EXPECT_GE(std::stoi(random), 10000);
  // The signed text is user id, game id, service id, random number and key, joined without
  // separators. With a random of 12345 the part after the user id is "1001" + "s1" + "12345" +
  // key. The order matters, since another order gives another digest.
  EXPECT_EQ(request.form.at("sign"), md5(std::string(ChannelSDKServer::kSuperUserID) + kGameId +
                                         "s1" + random + VEVEvozAvodez::kRoleOrderSignKey));
  // random and sign differ from run to run, so they are copied from the request; both were checked
  // above. The other values are fixed, including the "(null)" power_value that became "1".
  EXPECT_EQ(request.form,
            (std::map<std::string, std::string>{{"super_user_id", ChannelSDKServer::kSuperUserID},
                                                {"game_id", kGameId},
                                                {"service_id", "s1"},
                                                {"service_name", "一服"},
                                                {"role_id", "r9"},
                                                {"role_name", "勇者"},
                                                {"role_level", "30"},
                                                {"power_value", "1"},
                                                {"describe", ""},
                                                {"money", "金币"},
                                                {"experience", ""},
                                                {"random", random},
                                                {"sign", request.form.at("sign")},
                                                {"os_type", "2"}}));

  ASSERT_EQ(recorder_->roleReports().size(), 1u);
  // The platform gets the role id from the server's reply and not the game's "r9", so this report
  // can only be made after the reply.
  const auto report = recorder_->roleReports()[0];
  EXPECT_EQ(report.roleId, ChannelSDKServer::kRoleID);  // the channel's role id
  EXPECT_EQ(report.roleName, "勇者");
  EXPECT_EQ(report.roleLevel, "30");
  EXPECT_EQ(report.zoneId, "s1");
  EXPECT_EQ(report.zoneName, "一服");
  EXPECT_EQ(report.attach, "");

  ASSERT_EQ(host_->roles.size(), 1u);
  EXPECT_EQ(host_->roles[0]["data"]["role_id"], Value(ChannelSDKServer::kRoleID));
  EXPECT_EQ(core().roleid(), ChannelSDKServer::kRoleID);
  // Two ids live side by side: roleid is the channel's and cp_role_id the game's. The platform is
  // given the first, the channel server the second.
  EXPECT_EQ(core().cp_role_id(), "r9");
  EXPECT_EQ(core().power_value(), "1");
  EXPECT_TRUE(host_->allOnMain);
}

TEST_F(ChannelCoreTest, RoleReportDefaultsMissingOptionalFields) {
  launch();
  ASSERT_TRUE(login());
  // Absent optional fields get defaults: "1" for power_value, "0" for money and empty text for the
  // other two. The numeric role_level shows that numbers are sent as text.
  ASSERT_TRUE(reportRole(with(roleReport(), {{"power_value", Value()},
                                             {"money", Value()},
                                             {"describe", Value()},
                                             {"experience", Value()},
                                             {"role_level", 30}})));
  const auto form = sdk_.lastRequestTo("role/index")->form;
  EXPECT_EQ(form.at("power_value"), "1");
  EXPECT_EQ(form.at("money"), "0");
  EXPECT_EQ(form.at("describe"), "");
  EXPECT_EQ(form.at("experience"), "");
  EXPECT_EQ(form.at("role_level"), "30");

  // Sent as null, they count as missing too.
  ASSERT_TRUE(reportRole(with(roleReport(), {{"power_value", Value::null()},
                                             {"money", Value::null()},
                                             {"describe", Value::null()},
                                             {"experience", Value::null()}})));
  const auto nulls = sdk_.lastRequestTo("role/index")->form;
  EXPECT_EQ(nulls.at("power_value"), "1");
  EXPECT_EQ(nulls.at("money"), "0");
  EXPECT_EQ(nulls.at("describe"), "");
  EXPECT_EQ(nulls.at("experience"), "");

  // Values that are present must pass through, so a default replaces nothing the host supplied.
  ASSERT_TRUE(reportRole(with(roleReport(), {{"power_value", "88000"}, {"describe", "战士"}})));
  EXPECT_EQ(sdk_.lastRequestTo("role/index")->form.at("power_value"), "88000");
  EXPECT_EQ(sdk_.lastRequestTo("role/index")->form.at("describe"), "战士");
}

TEST_F(ChannelCoreTest, EachMissingRoleFieldIsNamedInTheHUD) {
  launch();
  ASSERT_TRUE(login());
  // clearGameId is for the one value that is not part of the report: the game id lives in the
  // core, so the case has to blank it there.
  struct Case {
    std::string json;
    const char* message;
    bool clearGameId = false;
  };
  // Each report is complete except for one field, so the message shows which check stopped it.
  // "{}" lacks everything and names super_user_id, which means that check runs first; text that is
  // no JSON is treated the same way.
  const Case cases[] = {
      {"{}", "请先获取登录回调的super_user_id"},
      {"not json", "请先获取登录回调的super_user_id"},
      {jsonText(with(roleReport(), {{"super_user_id", "(null)"}})),
       "请先获取登录回调的super_user_id"},
      {jsonText(with(roleReport(), {{"role_id", Value()}})), "roleid为空"},
      {jsonText(roleReport()), "game_id为空", true},
      {jsonText(with(roleReport(), {{"service_id", ""}})), "service_id为空"},
      {jsonText(with(roleReport(), {{"service_name", Value()}})), "service_name为空"},
      {jsonText(with(roleReport(), {{"role_name", "(null)"}})), "role_name为空"},
      {jsonText(with(roleReport(), {{"role_level", "(null)"}})), "role_level为空"},
      // Null is missing, not the text "<null>"; an object is no id.
      {jsonText(with(roleReport(), {{"super_user_id", Value::null()}})),
       "请先获取登录回调的super_user_id"},
      {jsonText(with(roleReport(), {{"super_user_id", Value::dict({{"id", "100001"}})}})),
       "请先获取登录回调的super_user_id"},
      {jsonText(with(roleReport(), {{"role_id", Value::null()}})), "roleid为空"},
      {jsonText(with(roleReport(), {{"role_id", Value::array({"r9"})}})), "roleid为空"},
      {jsonText(with(roleReport(), {{"role_id", Value::dict()}})), "roleid为空"},
      {jsonText(with(roleReport(), {{"service_id", Value::null()}})), "service_id为空"},
      {jsonText(with(roleReport(), {{"service_name", Value::null()}})), "service_name为空"},
      {jsonText(with(roleReport(), {{"role_name", Value::null()}})), "role_name为空"},
      {jsonText(with(roleReport(), {{"role_level", Value::null()}})), "role_level为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.clearGameId) core().setZeltgameid("");
    // Opened inside the loop, because several cases expect the same text and an older log line
    // would satisfy the check.
    os::testing::LogCapture capture;
    core().zelt_superRoleUpdate(c.json);
    EXPECT_TRUE(hudShows(c.message));
    // What the HUD shows is in the log as well.
    EXPECT_TRUE(capture.contains(std::string("ZELTProgressHUD: ") + c.message));
    clearHUD();
    // Put back after each case, or the cases that follow would stop at the game id check instead
    // of their own.
    core().setZeltgameid(kGameId);
  }
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("role/index"), 0u);
}

TEST_F(ChannelCoreTest, ARefusedRoleShowsTheServerMessageAndReachesNoOne) {
  launch();
  ASSERT_TRUE(login());
  sdk_.replyOnce("role/index", Reply::JSON(ChannelSDKServer::failure("角色信息有误")));
  core().zelt_superRoleUpdate(jsonText(roleReport()));
  EXPECT_TRUE(hudShows("角色信息有误"));
  // The HUD text can appear before other work from the same reply has run, so the queue is drained
  // before checking that nobody was told.
  os::testing::runUntilIdle();
  EXPECT_TRUE(recorder_->roleReports().empty());
  EXPECT_TRUE(host_->roles.empty());
  EXPECT_EQ(core().roleid(), "");
  // The role fields follow the report all the same.
  EXPECT_EQ(core().cp_role_id(), "r9");
  EXPECT_EQ(core().service_name(), "一服");
}

// An accepted code is not enough: without a role id that is text or number, nothing is stored,
// reported or passed to the host. A Boolean is refused although the number at the end is taken.
TEST_F(ChannelCoreTest, AnAcceptedRoleWithoutAUsableRoleIdIsARefusal) {
  launch();
  ASSERT_TRUE(login());
  struct Case {
    const char* name;
    Value data;
  };
  const Case cases[] = {
      {"no data", Value()},
      {"data null", Value::null()},
      {"data a list", Value::array({Value::dict({{"role_id", "x1"}})})},
      {"data a text", "x1"},
      {"no role_id", Value::dict()},
      {"role_id null", Value::dict({{"role_id", Value::null()}})},
      {"role_id empty", Value::dict({{"role_id", ""}})},
      {"role_id \"(null)\"", Value::dict({{"role_id", "(null)"}})},
      {"role_id an object", Value::dict({{"role_id", Value::dict({{"id", "x1"}})}})},
      {"role_id a list", Value::dict({{"role_id", Value::array({"x1"})}})},
      {"role_id a Boolean", Value::dict({{"role_id", true}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk_.replyOnce("role/index", Reply::JSON(ChannelSDKServer::success(c.data)));
    core().zelt_superRoleUpdate(jsonText(roleReport()));
    EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoChannelRoleId));
    // The cases all expect the same message, so the HUD must be empty before the next one starts.
    clearHUD();
    EXPECT_EQ(core().roleid(), "");
  }
  os::testing::runUntilIdle();
  // Neither the platform nor the page heard of a role, and orders still need one.
  EXPECT_TRUE(recorder_->roleReports().empty());
  EXPECT_TRUE(host_->roles.empty());
  core().zelt_superOrder(jsonText(order()));
  EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoRoleReported));
  clearHUD();

  // A number is a role id.
  sdk_.replyOnce("role/index",
                 Reply::JSON(ChannelSDKServer::success(Value::dict({{"role_id", 778899}}))));
  ASSERT_TRUE(reportRole());
  // The number is kept as text, and the platform receives that same text.
  EXPECT_EQ(core().roleid(), "778899");
  ASSERT_EQ(recorder_->roleReports().size(), 1u);
  EXPECT_EQ(recorder_->roleReports()[0].roleId, "778899");
}

TEST_F(ChannelCoreTest, AHugeServerMessageReachesTheHUDCut) {
  // A message of a megabyte (under the client's body cap, and small enough
  // to arrive within its 3 s bound on a busy machine) is cut for the HUD.
  launch();
  ASSERT_TRUE(login());
  const std::string huge = "维护" + std::string(1 << 20, 'x');
  // The cut keeps 256 units, the two Chinese characters and 254 of the x's, and adds the ellipsis
  // as one more, which makes the 257 used for the display time below.
  const std::string shown = "维护" + std::string(254, 'x') + "…";
  os::testing::LogCapture capture;
  sdk_.replyOnce("role/index", Reply::JSON(ChannelSDKServer::failure(huge)));
  core().zelt_superRoleUpdate(jsonText(roleReport()));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return hudText() == shown; }));
  // The display time follows the cut text: 0.5 s + 0.06 s for each of 257 units.
  EXPECT_NEAR(ZELTProgressHUD::displayDurationForString(hudText()), 15.92, 1e-9);
  EXPECT_TRUE(capture.contains("ZELTProgressHUD: " + shown));
}

// The same rule as for role ids, applied to the order reply: a text or number is needed. The
// platform uses the id to tie a payment to its order, so without one no cashier may open.
TEST_F(ChannelCoreTest, AnAcceptedOrderWithoutAUsableOrderIdOpensNoCashier) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  struct Case {
    const char* name;
    Value data;
  };
  const Case cases[] = {
      {"data null", Value::null()},
      {"data a list", Value::array({Value::dict({{"order_id", "CH-1"}})})},
      {"order_id null", Value::dict({{"order_id", Value::null()}})},
      {"order_id an object", Value::dict({{"order_id", Value::dict({{"id", "CH-1"}})}})},
      {"order_id a list", Value::dict({{"order_id", Value::array({"CH-1"})}})},
      {"order_id a Boolean", Value::dict({{"order_id", true}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk_.replyOnce("order/index", Reply::JSON(ChannelSDKServer::success(c.data)));
    core().zelt_superOrder(jsonText(order()));
    EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoChannelOrderId));
    clearHUD();
  }
  os::testing::runUntilIdle();
  EXPECT_TRUE(recorder_->payments().empty());
  // The refused replies must not have left a partial or printed value behind.
  EXPECT_EQ(core().order_id(), "");

  // A number is an order id.
  sdk_.replyOnce("order/index",
                 Reply::JSON(ChannelSDKServer::success(Value::dict({{"order_id", 5566}}))));
  core().zelt_superOrder(jsonText(order()));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder_->payments().size() == 1; }));
  EXPECT_EQ(core().order_id(), "5566");
  // The order id travels to the platform as attach, in text form even when the server sent a
  // number.
  EXPECT_EQ(recorder_->payments()[0].attach, "5566");
}

// The capture covers the run from launch to order, so a secret logged at any step is caught. The
// two signatures are read from what the server received, since their random part cannot be known
// beforehand.
TEST_F(ChannelCoreTest, LogLinesMaskTokensAndSigns) {
  os::testing::LogCapture capture;
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  ASSERT_TRUE(placeOrder("CH-1", "cp-001"));
  // The same text that login() passes to finishLogin; the two must be changed together.
  const std::string platformToken = "sign-abcdef";
  const std::string channelToken = md5("tokenplayer01");
  const std::string roleSign = sdk_.lastRequestTo("role/index")->form.at("sign");
  const std::string orderSign = sdk_.lastRequestTo("order/index")->form.at("sign");
  for (const std::string& secret : {platformToken, channelToken, roleSign, orderSign}) {
    EXPECT_FALSE(capture.contains(secret)) << secret;
  }
  // The forms and replies are still logged, each secret by its first four characters.
  EXPECT_TRUE(capture.contains("player01"));
  EXPECT_TRUE(capture.contains("sign…"));
  EXPECT_TRUE(capture.contains(roleSign.substr(0, 4) + "…"));
  EXPECT_TRUE(capture.contains(orderSign.substr(0, 4) + "…"));
}

// --- order and payment ---------------------------------------------------------------------

TEST_F(ChannelCoreTest, OrderIsSignedSentAndOpensTheCashier) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  ASSERT_TRUE(placeOrder("CH-1", "cp-001"));

  const auto request = *sdk_.lastRequestTo("order/index");
  const std::string random = request.form.at("random");
  // The order signs other fields than the role report: user id, platform id, the game's order
  // number, game id, random number and key. The service id is not among them.
  EXPECT_EQ(request.form.at("sign"),
            md5(std::string(ChannelSDKServer::kSuperUserID) + "256" + "cp-001" + kGameId + random +
                VEVEvozAvodez::kRoleOrderSignKey));
  // power_value is "1" although the order JSON has none, since the core remembers it from the role
  // report. role_id is the game's "r9", while the payment below uses the channel's id.
  EXPECT_EQ(request.form,
            (std::map<std::string, std::string>{{"good_id", "g1"},
                                                {"good_name", "60钻石"},
                                                {"platform_id", "256"},
                                                {"game_id", kGameId},
                                                {"game_order_sn", "cp-001"},
                                                {"package", kBundleId},
                                                {"super_user_id", ChannelSDKServer::kSuperUserID},
                                                {"power_value", "1"},
                                                {"money", "6"},
                                                {"service_id", "s1"},
                                                {"service_name", "一服"},
                                                {"role_id", "r9"},
                                                {"role_name", "勇者"},
                                                {"remark", ""},
                                                {"os_type", "2"},
                                                {"random", random},
                                                {"sign", request.form.at("sign")}}));

  const auto payment = recorder_->payments().at(0);
  EXPECT_EQ(payment.roleid, ChannelSDKServer::kRoleID);
  EXPECT_EQ(payment.money, "6");
  EXPECT_EQ(payment.serverid, "s1");
  // The name without its space is also what the cashier shows, and it serves as description too.
  EXPECT_EQ(payment.productName, "60钻石");
  EXPECT_EQ(payment.productDesc, "60钻石");
  EXPECT_EQ(payment.attach, "CH-1");
  EXPECT_EQ(core().order_id(), "CH-1");
  EXPECT_EQ(core().cpOrder(), "cp-001");
}

TEST_F(ChannelCoreTest, PaymentOutcomesReachTheHostAndSuccessIsAnnounced) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  int announced = 0;
  // The observer writes into the host's event list, which lets the test compare its moment with
  // that of the callback.
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTGIFTPAYSUCCESSNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& note) {
        EXPECT_TRUE(note.object.isNil());
        ++announced;
        host_->note("notification");
      });

  ASSERT_TRUE(placeOrder("CH-1", "cp-001"));
  ASSERT_TRUE(recorder_->completePayment(0));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return announced == 1; }));
  ASSERT_EQ(host_->paySuccesses.size(), 1u);
  EXPECT_EQ(host_->paySuccesses[0], Value::dict({{"order_id", "CH-1"}, {"cpOrder", "cp-001"}}));
  // The notification must follow the host's callback, so an observer can rely on the host having
  // been told already.
  EXPECT_EQ(host_->events.back(), "notification");
  EXPECT_EQ(host_->events[host_->events.size() - 2], "paySuccess");

  ASSERT_TRUE(placeOrder("CH-2", "cp-002"));
  // Payments are numbered in the order they were opened. The second keeps index 1 although the
  // first is finished.
  ASSERT_TRUE(recorder_->failPayment(1, 6001, "用户中途取消"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->payFailures.size() == 1; }));
  EXPECT_EQ(host_->payFailures[0], Value::dict({{"order_id", "CH-2"}, {"cpOrder", "cp-002"}}));
  // Drained so that a wrongly posted notification would be counted before the check that the
  // number is still 1.
  os::testing::runUntilIdle();
  EXPECT_EQ(announced, 1);
  EXPECT_TRUE(host_->allOnMain);
}

TEST_F(ChannelCoreTest, EachOrderKeepsItsOwnIds) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  // Two cashiers are open at once, so the ids for a callback have to come from the payment itself
  // and not from the core's latest order.
  ASSERT_TRUE(placeOrder("CH-A", "cp-A"));
  ASSERT_TRUE(placeOrder("CH-B", "cp-B"));

  // A refused order opens nothing and leaves the open ones alone.
  sdk_.replyOnce("order/index", Reply::JSON(ChannelSDKServer::failure("商品已下架")));
  core().zelt_superOrder(jsonText(order("cp-C")));
  EXPECT_TRUE(hudShows("商品已下架"));
  clearHUD();
  // So does an accepted reply without a channel order id.
  sdk_.replyOnce("order/index", Reply::JSON(ChannelSDKServer::success()));
  core().zelt_superOrder(jsonText(order("cp-D")));
  EXPECT_TRUE(hudShows(VEVEvozAvodez::kMessageNoChannelOrderId));
  os::testing::runUntilIdle();
  EXPECT_EQ(recorder_->payments().size(), 2u);
  // The fields follow the last order that opened a cashier: neither cp-C nor cp-D has replaced
  // cp-B.
  EXPECT_EQ(core().order_id(), "CH-B");
  EXPECT_EQ(core().cpOrder(), "cp-B");

  // The first cashier completes after the second was opened.
  ASSERT_TRUE(recorder_->completePayment(0));
  ASSERT_TRUE(recorder_->failPayment(1));
  // Exactly one failure is expected, the one of CH-B. The orders the server refused showed a
  // message but did not call the host's failure callback.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return host_->paySuccesses.size() == 1 && host_->payFailures.size() == 1; }));
  // CH-A is reported with its own ids although the core's current order is CH-B by now.
  EXPECT_EQ(host_->paySuccesses[0], Value::dict({{"order_id", "CH-A"}, {"cpOrder", "cp-A"}}));
  EXPECT_EQ(host_->payFailures[0], Value::dict({{"order_id", "CH-B"}, {"cpOrder", "cp-B"}}));
}

TEST_F(ChannelCoreTest, FailedChannelRequestsShowTheFailureAndAFailedOrderAnswersTheHost) {
  launch();
  ASSERT_TRUE(login());
  ASSERT_TRUE(reportRole());
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  // script takes the path, so one failure can be played against the order, the role report and the
  // login. An empty shown means the exact text is not fixed and only its presence is checked.
  struct Case {
    const char* name;
    std::function<void(const char* path)> script;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"500 with a success body",
       [&](const char* path) {
         // The body would be a valid success for both an order and a role, so using it despite the
         // status would show up as a payment or a role report.
         sdk_.replyOnce(path, Reply::JSON(ChannelSDKServer::success(Value::dict(
                                              {{"order_id", "CH-9"}, {"role_id", "R-9"}})),
                                          500));
       },
       "服务器异常！"},
      {"not JSON",
       [&](const char* path) { sdk_.replyOnce(path, Reply::raw("<html>维护中</html>")); }, unknown},
      {"empty", [&](const char* path) { sdk_.replyOnce(path, Reply::raw("")); }, unknown},
      {"a JSON list",
       [&](const char* path) { sdk_.replyOnce(path, Reply::JSON(Value::array({}))); }, unknown},
      // Every try closed: the role report, the login and the order all
      // change state and are sent once; a read lost on a kept-alive
      // connection would be sent once more on a fresh one.
      {"no answer", [&](const char* path) { sdk_.fault(path, closed); },
       ""},  // the client's own text for a connection that broke
      {"401", [&](const char* path) { sdk_.replyOnce(path, Reply::raw("", 401)); }, unknown},
  };
  int failedOrders = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order: the text, and the host hears the order was not paid, with
    // the game's order number and no channel order id.
    const std::string cp = std::string("cp-") + std::to_string(failedOrders + 1);
    c.script("order/index");
    core().zelt_superOrder(jsonText(order(cp)));
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return host_->payFailures.size() == static_cast<std::size_t>(failedOrders + 1); }));
    ++failedOrders;
    // order_id is empty because the channel never gave one; cpOrder is what lets the host find its
    // own order again.
    EXPECT_EQ(host_->payFailures.back(), Value::dict({{"order_id", ""}, {"cpOrder", cp}}));
    // Skipped when the text is left open: hudShows("") would be satisfied by an empty HUD. The
    // next check then asks for a text of some kind.
    if (!c.shown.empty()) {
      EXPECT_TRUE(hudShows(c.shown));
    }
    EXPECT_TRUE(os::testing::runMainUntil([&] { return !hudText().empty(); }));
    clearHUD();

    // The role report: the text, no role.
    c.script("role/index");
    core().zelt_superRoleUpdate(jsonText(roleReport()));
    if (!c.shown.empty()) {
      EXPECT_TRUE(hudShows(c.shown));
    }
    EXPECT_TRUE(os::testing::runMainUntil([&] { return !hudText().empty(); }));
    clearHUD();

    // The channel login: the text, no result.
    c.script("login/index");
    // The count includes the login from the start of the test, so the check is that it has not
    // moved.
    const std::size_t logins = host_->logins.size();
    core().zelt_lightLoginStart();
    ASSERT_TRUE(recorder_->finishLogin("1700000000", "player01", "sign-abcdef"));
    if (!c.shown.empty()) {
      EXPECT_TRUE(hudShows(c.shown));
    }
    EXPECT_TRUE(os::testing::runMainUntil([&] { return !hudText().empty(); }));
    clearHUD();
    os::testing::runUntilIdle();
    EXPECT_EQ(host_->logins.size(), logins);
    // Drops what is left of this case's scripts and faults, so the next case starts with the
    // server's normal answers.
    sdk_.resetScripts();
  }
  os::testing::runUntilIdle();
  EXPECT_TRUE(recorder_->payments().empty());
  // The one entry comes from the report at the start; the failed ones added none here or at the
  // platform.
  EXPECT_EQ(host_->roles.size(), 1u);
  EXPECT_EQ(recorder_->roleReports().size(), 1u);
  EXPECT_TRUE(host_->allOnMain);
  // The role of before stays, and the next order reaches the cashier.
  EXPECT_EQ(core().roleid(), ChannelSDKServer::kRoleID);
  ASSERT_TRUE(placeOrder("CH-1", "cp-ok"));
  // One failure per case and none from the order that just succeeded.
  EXPECT_EQ(host_->payFailures.size(), cases.size());
}

TEST_F(ChannelCoreTest, ARoleReplyThatArrivesAfterALogoutIsDropped) {
  launch();
  ASSERT_TRUE(login());
  // The reply is held back for half a second, which leaves room to log out while the request is
  // under way.
  sdk_.fault("role/index", [] {
    os::testing::HttpFault slow;
    slow.delay = 0.5;
    return slow;
  }());
  os::testing::LogCapture capture;
  core().zelt_superRoleUpdate(jsonText(roleReport()));
  // The logout may come only after the request has reached the server. Logging out sooner would
  // not test a reply that arrives late.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return sdk_.requestCount("role/index") == 1; }));
  core().zelt_logout();
  // The log line is the one sign that the late reply has come and been dropped. Checking earlier
  // would pass simply because nothing had arrived.
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return capture.contains("role reply after a logout"); }));
  os::testing::runUntilIdle();
  // Had the reply been used, the role id would be set again after the logout and orders would be
  // let through.
  EXPECT_EQ(core().roleid(), "");
  EXPECT_TRUE(core().isRunLogic());
  EXPECT_TRUE(recorder_->roleReports().empty());
  EXPECT_TRUE(host_->roles.empty());
}

TEST_F(ChannelCoreTest, EachMissingOrderFieldIsNamedInTheHUD) {
  launch();
  ASSERT_TRUE(login());
  // Before any accepted role report.
  core().zelt_superOrder(jsonText(order()));
  EXPECT_TRUE(hudShows("请先调用上报角色方法"));
  clearHUD();
  ASSERT_TRUE(reportRole());

  // Game id, platform id and package are not part of the order JSON: the first two are held by the
  // core and the third comes from the bundle. Such cases therefore spoil the surroundings and pass
  // a complete order.
  enum class Setup { None, NoGameId, NoPlatformId, NoPackage };
  struct Case {
    Value order;
    const char* message;
    Setup setup = Setup::None;
  };
  // As with roles, each case spoils one thing. An empty order names the role id, so that check
  // comes first. Money has no default here, unlike in the role report, where a missing value is
  // sent as "0". The two long names mark the limit: one unit over the maximum is already refused,
  // with a message other than the one for an empty name.
  const Case cases[] = {
      {with(order(), {{"role_id", Value()}}), "角色id为空"},
      {with(order(), {{"super_user_id", ""}}), "请先获取登录回调的super_user_id"},
      {with(order(), {{"good_id", Value()}}), "good_id为空"},
      {with(order(), {{"good_name", "   "}}), "good_name为空"},
      {order(), "platform_id为空", Setup::NoPlatformId},
      {order(), "game_id为空", Setup::NoGameId},
      {with(order(), {{"game_order_sn", "(null)"}}), "game_order_sn为空"},
      {order(), "package为空", Setup::NoPackage},
      {with(order(), {{"money", Value()}}), "money传入数据有误"},
      {with(order(), {{"service_id", ""}}), "service_id为空"},
      {with(order(), {{"service_name", Value()}}), "service_name为空"},
      {with(order(), {{"role_name", Value()}}), "role_name为空"},
      {Value::dict(), "角色id为空"},
      // Null is missing, not the text "<null>"; an object is no id.
      {with(order(), {{"role_id", Value::null()}}), "角色id为空"},
      {with(order(), {{"role_id", Value::dict({{"id", "r9"}})}}), "角色id为空"},
      {with(order(), {{"super_user_id", Value::null()}}), "请先获取登录回调的super_user_id"},
      {with(order(), {{"super_user_id", Value::array({"100001"})}}),
       "请先获取登录回调的super_user_id"},
      {with(order(), {{"good_id", Value::null()}}), "good_id为空"},
      {with(order(), {{"good_name", Value::null()}}), "good_name为空"},
      {with(order(), {{"game_order_sn", Value::null()}}), "game_order_sn为空"},
      {with(order(), {{"money", Value::null()}}), "money传入数据有误"},
      {with(order(), {{"service_id", Value::null()}}), "service_id为空"},
      {with(order(), {{"service_name", Value::null()}}), "service_name为空"},
      {with(order(), {{"role_name", Value::null()}}), "role_name为空"},
      // A name no label shows whole is refused, whatever holds it up.
      {with(order(), {{"good_name", std::string(3 << 20, 'w')}}), "good_name传入数据有误"},
      {with(order(), {{"good_name", std::string(os::kDisplayTextMaxUnits + 1, 'w')}}),
       "good_name传入数据有误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.setup == Setup::NoGameId) core().setZeltgameid("");
    if (c.setup == Setup::NoPlatformId) core().setPlatform_id("");
    if (c.setup == Setup::NoPackage) {
      // A bundle whose Info.plist has no identifier.
      env_.write("Other/Info.plist", plist(""));
      os::foundation::Environment::setBundlePath(env_.root() + "/Other");
    }
    core().zelt_superOrder(jsonText(c.order));
    EXPECT_TRUE(hudShows(c.message));
    clearHUD();
    // All three are restored after each case, whichever was spoiled, so the next case again fails
    // only for its own reason.
    core().setZeltgameid(kGameId);
    core().setPlatform_id("256");
    os::foundation::Environment::setBundlePath(env_.bundle());
  }
  os::testing::runUntilIdle();
  // The checks run before anything is sent, so after the whole table the server has still not seen
  // an order.
  EXPECT_EQ(sdk_.requestCount("order/index"), 0u);
}

}  // namespace
