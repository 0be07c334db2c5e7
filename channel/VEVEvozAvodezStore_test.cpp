// The channel core's store orchestration: menu, daily reminder banner,
// refresh loop, activity and resource halls, gift chain, level-up offers and
// the store order hand-off, on the manual clock against the channel server
// stand-ins, with the store views played by the recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTCountdown.h"
#include "channel/ZELTDataFormat.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/libZELTLightChannel.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/TimeZone.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"

namespace {

using os::Value;
using Reply = ScriptedJSONServer::Reply;

// Plays the game host and keeps callbacks in arrival order. Tests note a vector's size before an
// action and wait for it to grow, so one Host can serve several logins in a test. The callbacks
// not overridden here keep the base's empty bodies.
class Host : public VEVEvozAvodezDelegate {
 public:
  std::vector<Value> logins, roles;
  std::vector<std::string> recharges;
  void zelt_LightGetChannelLoginCallBack(const Value& result) override { logins.push_back(result); }
  void getUpdateRoleCallBack(const Value& reply) override { roles.push_back(reply); }
  void rechargeCallBack(const std::string& json) override { recharges.push_back(json); }
};

// A hall double that also records the order of its setters.
struct OrderedGMShopView : ZELTRecordingGMShopView {
  // Names of the setters in the order they were called, with show() noted too. One comparison of
  // the whole list therefore catches a missing, repeated or moved call.
  std::vector<std::string> calls;
  // The comma operator runs note() first and the assignment second. Each override has to store the
  // value itself because it replaces the setter of the recording base, and the tests read the
  // field afterwards.
  void setShop_type(const std::string& v) override { note("shop_type"), shop_type = v; }
  void setPlayerDic(const Value& v) override { note("playerDic"), playerDic = v; }
  void setResponseArray(const Value& v) override { note("responseArray"), responseArray = v; }
  void setVIPArray(const Value& v) override { note("VIPArray"), vipArray = v; }
  void setMenuBtnArray(const Value& v) override { note("menuBtnArray"), menuBtnArray = v; }
  void setToken(const std::string& v) override { note("token"), token = v; }
  void setSuper_user_id(const std::string& v) override { note("super_user_id"), super_user_id = v; }
  void setGmdesc(const std::string& v) override { note("gmdesc"), gmdesc = v; }
  void setVipdesc(const std::string& v) override { note("vipdesc"), vipdesc = v; }
  void setGmtotal_money(const std::string& v) override { note("gmtotal_money"), gmtotal_money = v; }
  void setViptotal_money(const std::string& v) override {
    note("viptotal_money"), viptotal_money = v;
  }
  void setUserInfo(const std::string& v) override { note("userInfo"), userInfo = v; }
  void setRoleid(const std::string& v) override { note("roleid"), roleid = v; }
  // Counts in shows as well as in calls, since this override replaces the base's show().
  void show() override {
    note("show");
    ++shows;
  }
  void note(const char* name) { calls.emplace_back(name); }
};

// Hands out OrderedGMShopView for the activity hall and leaves the other store views to the base
// recorder. Tests reach the halls through hall(), which gives back the derived type.
class Recorder : public ZELTStoreViewRecorder {
 public:
  // The layout is stored on the view because the double has no other trace of which twin was asked
  // for. The view goes into gmShops as well as to the caller, so it stays readable after the core
  // lets go of it.
  std::shared_ptr<ZELTGMShopViewInterface> makeGMShopView(ZELTStoreLayout layout) override {
    auto view = std::make_shared<OrderedGMShopView>();
    view->layout = layout;
    gmShops.push_back(view);
    return view;
  }
  // The static cast is valid only because makeGMShopView above puts an OrderedGMShopView into
  // gmShops; a view of another type added there would make it undefined. at() throws for an index
  // with no hall instead of reading past the end.
  std::shared_ptr<OrderedGMShopView> hall(std::size_t i) const {
    return std::static_pointer_cast<OrderedGMShopView>(gmShops.at(i));
  }
};

// A transport failure: the connection closes with no HTTP answer, so the client has no status to
// look at. This is a different road from ChannelGameServer::refused, which answers with a reply
// that is not accepted.
os::testing::HttpFault closedConnection() {
  os::testing::HttpFault fault;
  fault.closeWithoutAnswer = true;
  return fault;
}

// Lets tests compare parsed values, so line breaks and indentation in the JSON text do not matter.
Value parseJSON(const std::string& text) {
  return os::foundation::JSONSerialization::JSONObjectWithData(os::Data(text.begin(), text.end()));
}

// Builds a menu reply. A nil argument leaves its key out altogether, which differs from a key with
// an empty value: menu(Value(), times(30)) has "time" but no "data", while menu(Value::array({}),
// Value()) has an empty "data" and no "time".
Value menu(Value data, Value time) {
  std::vector<std::pair<std::string, Value>> entries = {{"status", "200"}, {"msg", "success"}};
  if (!data.isNil()) entries.emplace_back("data", std::move(data));
  if (!time.isNil()) entries.emplace_back("time", std::move(time));
  return Value::dict(std::move(entries));
}

// Timer values for a test: quiet unless a test shortens one.
Value times(double shop, double refresh = 600, double luck = 5000, double day = 5000,
            double active = 5000, Value levels = Value::array({})) {
  // The arguments come in another order than the keys, with the shop time first. times(1000, 600,
  // 1, 2, 3) means reminder after 1000 s, refresh every 600 s, then gift waits of 1 s for luck, 2
  // s for day and 3 s for active.
  return Value::dict({{"time_shop_refresh", refresh},
                      {"luck_time", luck},
                      {"day_time", day},
                      {"active_time", active},
                      {"shop_time", shop},
                      {"level_list", std::move(levels)}});
}

// Fixture around process-wide singletons: the channel core, server config, HUD, platform SDK, user
// defaults and UI. SetUp and TearDown both reset the core and the defaults, so no test depends on
// the state another one left. The usual path is ready(), then openHall() or a direct call, then
// checks on views_, host_ and the servers' request records.
class StoreTest : public ::testing::Test {
 protected:
  // Order matters here: the bundle files and clean defaults come first, the servers start before
  // their URLs are read, and the core is reset before the test's listener and view factory are
  // installed.
  void SetUp() override {
    env_.write("Bundle/Info.plist",
               plist("<key>CFBundleIdentifier</key><string>com.zelt.gamehost</string>"));
    // This game_id is the "1001" that the hall's role context and the privilege requests are later
    // expected to carry.
    env_.write("Bundle/ZELTPLIST.plist", plist("<key>game_id</key><string>1001</string>"));
    os::foundation::UserDefaults::resetStandardUserDefaults();
    // A server has to be running before baseURL() is used below. A failed ASSERT leaves SetUp, and
    // gtest then skips the test body.
    ASSERT_TRUE(sdk_.start());
    ASSERT_TRUE(game_.start());
    ZELTServerConfig::sharedInstance().setChannelSDKServerURL(sdk_.baseURL());
    ZELTServerConfig::sharedInstance().setChannelGameServerURL(game_.baseURL());
    // With zero fade times the HUD needs no animation time on the manual clock, so tests can check
    // its text directly.
    ZELTProgressHUD::setFadeInAnimationDuration(0);
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    platform_ = std::make_shared<MVmsSDKRecorder>();
    MVmsSDK::setBackend(platform_);
    // The listener and the view factory are installed after this reset. Tests that call
    // resetState() again halfway install both again for the same reason.
    core().resetState();
    host_ = std::make_shared<Host>();
    core().zelt_setStartLoginListener(host_);
    views_ = std::make_shared<Recorder>();
    core().setStoreViewFactory(views_);
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window_->makeKeyAndVisible();
    app().setStatusBarOrientation(os::ui::kInterfaceOrientationPortrait);
    // The default menu lists the time store "3", so ready() arms a reminder 30 s ahead. The other
    // waits are 600 s or more, which keeps them out of tests that advance only a few seconds.
    game_.reply("menu/new", menu(Value::array({"1", "2", "3"}), times(30)));
  }
  // Runs work still queued while the servers, recorders and platform backend exist, and only then
  // resets the core and detaches the backend. The fixture's members are destroyed after this
  // method, so nothing queued should outlive it.
  void TearDown() override {
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    core().resetState();
    libZELTLightChannel::sharedInstance().setDelegate(nullptr);
    MVmsSDK::setBackend(nullptr);
    ZELTServerConfig::sharedInstance().reset();
    os::device::DeviceProfile::reset();
    os::testing::resetUI();
    os::foundation::UserDefaults::resetStandardUserDefaults();
  }

  static VEVEvozAvodez& core() { return VEVEvozAvodez::sharedInstance(); }
  static os::ui::Application& app() { return os::ui::Application::sharedInstance(); }
  static std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
  }

  // Counts the log lines that contain the fragment, not occurrences within a line. The capture
  // spans the whole test, so a test that expects one more reply takes this count first and waits
  // for the count plus one; waiting for 1 would be met by an earlier reply.
  std::size_t logged(const std::string& fragment) const {
    const auto lines = log_.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.find(fragment) != std::string::npos;
    }));
  }
  // Waits until the fragment has been logged `count` times in all.
  bool waitLogged(const std::string& fragment, std::size_t count = 1) {
    return os::testing::runMainUntil([&] { return logged(fragment) >= count; });
  }

  // Waits for the init reply before returning, so that a login does not run ahead of it. An ASSERT
  // that fails here leaves only this helper, not the calling test.
  void launch() {
    EXPECT_TRUE(core().application_didFinishLaunchingWithOptions(app(), Value()));
    ASSERT_TRUE(waitLogged("init reply"));
  }
  // Plays a whole login: the core asks, the platform recorder answers, and the host's callback
  // ends the wait. Returns false if the recorder cannot finish the login or no callback arrives,
  // so callers can wrap it in ASSERT_TRUE.
  bool login() {
    const std::size_t before = host_->logins.size();
    core().zelt_lightLoginStart();
    if (!platform_->finishLogin("1700000000", "player01", "sign-abcdef")) return false;
    return os::testing::runMainUntil([&] { return host_->logins.size() > before; });
  }
  // The role report as the game sends it. "r9" is the game's own role id; the channel's id,
  // kRoleID, comes from the server. Tests keep the two apart: requests to the store use the
  // channel's id, while an order's role_id is "r9".
  static std::string roleJSON(const std::string& level) {
    return ScriptedJSONServer::jsonText(
        Value::dict({{"super_user_id", ChannelSDKServer::kSuperUserID},
                     {"service_id", "s1"},
                     {"service_name", "一服"},
                     {"role_id", "r9"},
                     {"role_name", "勇者"},
                     {"role_level", level},
                     {"power_value", "100"}}));
  }
  // A role report; waits for the menu replies of the store start (two on the
  // first report after launch when the day is not armed yet).
  void reportRole(const std::string& level = "30", std::size_t menus = 2) {
    // Both counts are taken before the report, so replies that arrive quickly are not missed. With
    // menus = 0 the second wait is met at once, which suits a report that starts no store again.
    const std::size_t menusBefore = logged("menu/new reply");
    const std::size_t before = host_->roles.size();
    core().zelt_superRoleUpdate(roleJSON(level));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return host_->roles.size() > before; }));
    ASSERT_TRUE(waitLogged("menu/new reply", menusBefore + menus));
  }
  // Launch, login, role report: the stores are started.
  void ready(const std::string& level = "30") {
    // Leaves the core logged in, with a role and at least the two menu replies of the first store
    // start. Tests script "menu/new" before calling this, since the timers are taken from those
    // replies.
    launch();
    ASSERT_TRUE(login());
    reportRole(level);
  }
  // Opens the activity hall through the debounce; waits for the window.
  std::shared_ptr<OrderedGMShopView> openHall() {
    // The clock step passes the one-second debounce. The privilege replies then come over HTTP,
    // not by the clock, so the window is awaited separately. Returns null when no new hall
    // appears, and otherwise the newest one.
    const std::size_t before = views_->gmShops.size();
    core().zelt_openGmShop();
    os::testing::advance(1.0);
    if (!os::testing::runMainUntil([&] { return views_->gmShops.size() > before; })) return nullptr;
    return views_->hall(views_->gmShops.size() - 1);
  }
  // Null until the first banner has been made. The tests expect one banner to be made and reused,
  // so the last entry is the current one.
  std::shared_ptr<os::ui::View> banner() {
    return views_->timePops.empty() ? nullptr : views_->timePops.back()->banner;
  }
  // All three conditions are needed: a banner that has counted down stays in the key window and is
  // only hidden, so being in a window does not prove that it shows.
  bool bannerShown() {
    auto view = banner();
    return view && !view->isHidden() && view->window();
  }
  // The payload a store window posts to have an order made. order_id arrives at the channel server
  // as game_order_sn; the other values keep their meaning in the order form.
  static Value notice(const std::string& orderId, const std::string& goodId) {
    return Value::dict({{"good_name", "超值礼包"},
                        {"good_id", goodId},
                        {"order_id", orderId},
                        {"remark", "自选:金币"},
                        {"money", "6"}});
  }

  // Declared first, so it is built before the servers and recorders and destroyed after them, and
  // log lines written during their lifetime are captured.
  os::testing::LogCapture log_;
  os::foundation::testsupport::ScopedEnvironment env_;
  ChannelSDKServer sdk_;
  ChannelGameServer game_;
  std::shared_ptr<MVmsSDKRecorder> platform_;
  std::shared_ptr<Host> host_;
  std::shared_ptr<Recorder> views_;
  std::shared_ptr<os::ui::Window> window_;
};

// --- menu -----------------------------------------------------------------------------------

TEST_F(StoreTest, MenuRepliesFillTheStoreStateOnlyWhenAccepted) {
  // called tells whether showMenu's completion runs for the reply; menu, levels and shopTime are
  // the state expected in the core afterwards.
  struct Case {
    const char* name;
    Value reply;
    bool called;
    std::vector<std::string> menu;
    std::vector<std::string> levels;
    std::string shopTime;
  };
  // Known starting state for each case: shop time 30 and the two ranges of kept. Expecting "30" or
  // kept in the table therefore means the reply left that value alone.
  const Value base = menu(Value::array({"1", "3"}),
                          times(30, 600, 5000, 5000, 5000, Value::array({"10,20", "30,40"})));
  const std::vector<std::string> kept = {"10,20", "30,40"};
  auto withTime = [](Value time) { return menu(Value::array({"3"}), std::move(time)); };
  // Uses a shop time of 7, different from the 30 of base. A case that expects kept together with
  // "7" thus shows that the timers were taken while the level list was not. A nil argument removes
  // the key.
  auto levelList = [](Value list) {
    Value t = times(7);
    os::MutableDict d = os::MutableDict::from(t.mutableCopy());
    if (list.isNil()) {
      d.remove("level_list");
    } else {
      d.set("level_list", std::move(list));
    }
    return d.value();
  };
  // The parts of an accepted reply are judged separately. "data" that is missing or no array
  // empties the menu. A "time" that is blank or no dictionary keeps all timers. Within a usable
  // "time", an array replaces the levels, an absent level_list clears them, and "" or a number
  // keeps them. The "no data" case expects no levels because times(30) carries an empty array. A
  // refused reply changes nothing and does not run the completion.
  const Case cases[] = {
      {"status \"200\"", base, true, {"1", "3"}, kept, "30"},
      {"status 200 as a number",
       Value::dict({{"status", 200}, {"data", Value::array({"8"})}, {"time", times(9)}}),
       true,
       {"8"},
       {},
       "9"},
      {"status \"500\"", ChannelGameServer::refused("忙"), false, {"2"}, kept, "30"},
      {"no data", menu(Value(), times(30)), true, {}, {}, "30"},
      {"data a text", menu("3", Value()), true, {}, kept, "30"},
      {"data a dictionary", menu(Value::dict({{"a", "3"}}), Value()), true, {}, kept, "30"},
      {"time blank", withTime(Value::dict()), true, {"3"}, kept, "30"},
      {"time a text", withTime(""), true, {"3"}, kept, "30"},
      {"level_list an array",
       withTime(levelList(Value::array({"1,5"}))),
       true,
       {"3"},
       {"1,5"},
       "7"},
      {"level_list \"\"", withTime(levelList("")), true, {"3"}, kept, "7"},
      {"level_list absent", withTime(levelList(Value())), true, {"3"}, {}, "7"},
      {"level_list a number", withTime(levelList(5)), true, {"3"}, kept, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded again for each case, so that timers and levels set by the case before do not leak
    // into this one. The second reply below has no "time" and so replaces only the menu.
    game_.reply("menu/new", base);
    bool done = false;
    core().showMenu([&](const Value&) { done = true; });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
    // A "500" keeps the menu of before; "2" marks it to tell.
    game_.reply("menu/new", menu(Value::array({"2"}), Value()));
    done = false;
    core().showMenu([&](const Value&) { done = true; });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));

    game_.reply("menu/new", c.reply);
    bool called = false;
    // The refused case never runs the completion, so the wait goes by the log line, which appears
    // for accepted and refused replies alike.
    const std::size_t replies = logged("menu/new reply");
    core().showMenu([&](const Value& reply) {
      called = true;
      EXPECT_EQ(reply, c.reply);
    });
    ASSERT_TRUE(waitLogged("menu/new reply", replies + 1));
    EXPECT_EQ(called, c.called);
    std::vector<std::string> codes, levels;
    for (std::size_t i = 0; i < core().menuArray().count(); ++i)
      codes.push_back(os::describe(core().menuArray()[i]));
    for (std::size_t i = 0; i < core().levelListArray().count(); ++i)
      levels.push_back(os::describe(core().levelListArray()[i]));
    EXPECT_EQ(codes, c.menu);
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(os::describe(core().shop_time()), c.shopTime);
  }
}

TEST_F(StoreTest, TimerValuesThatAreNoNumbersCountAsZero) {
  struct Case {
    Value value;
    double seconds;
  };
  // The whole text has to be a number: "2.5" gives 2.5, but "12abc" gives 0 and not 12. "nan"
  // gives 0 too, so it cannot reach a timer, and true is not counted as 1.
  const Case cases[] = {
      {30, 30},           {"12", 12},   {"2.5", 2.5},       {"", 0},   {"abc", 0},
      {"12abc", 0},       {Value(), 0}, {Value::null(), 0}, {true, 0}, {Value::array({}), 0},
      {Value::dict(), 0}, {"nan", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VEVEvozAvodez::secondsOf(c.value), c.seconds) << os::describe(c.value);
  }
}

TEST_F(StoreTest, ALoginEmptiesTheMenuAndPrivilegeLists) {
  ready();
  // Shows that the menu was filled, as otherwise its being empty after the login would prove
  // nothing. The GM list is checked in the same way below.
  ASSERT_GT(core().menuArray().count(), 0u);
  auto hall = openHall();
  ASSERT_TRUE(hall);
  ASSERT_GT(core().responseArray().count(), 0u);
  // Only the start of a login; the platform never answers here. The lists are therefore emptied at
  // once and not when the login result arrives.
  core().zelt_lightLoginStart();
  EXPECT_EQ(core().menuArray().count(), 0u);
  EXPECT_EQ(core().responseArray().count(), 0u);
  EXPECT_EQ(core().VIPArray().count(), 0u);
}

// --- daily arming and the banner --------------------------------------------------------------

TEST_F(StoreTest, AMenuListingTheTimeStoreTwiceArmsOneReminder) {
  // The code 3 appears twice as text and once as a number, three entries that could each arm a
  // reminder. The shop time of 2 s is short enough to watch it fire.
  game_.reply("menu/new", menu(Value::array({"3", "3", 3}), times(2)));
  ready();
  EXPECT_TRUE(core().isTimeStore());
  // One arming, not one per "3" listed.
  EXPECT_EQ(logged("time-store reminder armed"), 1u);
  // The stored mark of the day's arming. It holds the user's id and exactly ten further
  // characters, which the two checks below verify without fixing the rest of the text.
  const std::string marker =
      os::describe(os::foundation::UserDefaults::standardUserDefaults()->objectForKey("nowDate"));
  EXPECT_NE(marker.find(ChannelSDKServer::kSuperUserID), std::string::npos);
  EXPECT_EQ(marker.size(), 10 + std::string(ChannelSDKServer::kSuperUserID).size());
  EXPECT_FALSE(bannerShown());
  // The shop time was 2 s, so the banner is due exactly at the end of this step.
  os::testing::advance(2);
  ASSERT_TRUE(bannerShown());
  EXPECT_EQ(views_->timePops.size(), 1u);
  // One banner countdown: hidden 5 s later, not earlier.
  os::testing::advance(4.9);
  EXPECT_TRUE(bannerShown());
  // 4.9 s and 0.2 s make 5.1 s, just past the five-second countdown that began when the banner
  // appeared.
  os::testing::advance(0.2);
  EXPECT_FALSE(bannerShown());

  // The same user again that day: nothing armed.
  const std::size_t menus = game_.requestCount("menu/new");
  // Passes 0 because no menu reply is expected once the day is armed; the request count at the end
  // confirms that none was asked for.
  reportRole("30", 0);
  EXPECT_TRUE(waitLogged("一天就显示一次"));
  // Longer than the 2 s shop time, so a second reminder would have fired by now.
  os::testing::advance(3);
  EXPECT_FALSE(bannerShown());
  EXPECT_EQ(game_.requestCount("menu/new"), menus);
}

TEST_F(StoreTest, TheBannerSlidesToItsPlaceCountsDownAndHides) {
  struct Case {
    const char* name;
    os::ui::InterfaceOrientation orientation;
    bool notch;
    double top;
  };
  // Only portrait, either way up, moves the banner below the notch: the 44-point top inset gives a
  // top of 32. Landscape keeps 0 although the same insets are set, and so does a screen without
  // insets.
  const Case cases[] = {
      {"portrait, notch", os::ui::kInterfaceOrientationPortrait, true, 32},
      {"upside down, notch", os::ui::kInterfaceOrientationPortraitUpsideDown, true, 32},
      {"landscape, notch", os::ui::kInterfaceOrientationLandscapeRight, true, 0},
      {"portrait, no notch", os::ui::kInterfaceOrientationPortrait, false, 0}};
  // The reminder is 1000 s away, so each banner seen here comes from the direct popViewanimate()
  // call and not from the timer.
  game_.reply("menu/new", menu(Value::array({"3"}), times(1000)));
  ready();
  ASSERT_TRUE(core().isTimeStore());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::device::DeviceProfile profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets =
        c.notch ? os::device::EdgeInsets{44, 0, 34, 0} : os::device::EdgeInsets{0, 0, 0, 0};
    os::device::DeviceProfile::setCurrent(profile);
    app().setStatusBarOrientation(c.orientation);
    core().popViewanimate();
    os::testing::runUntilIdle();
    auto view = banner();
    ASSERT_TRUE(view);
    // The banner is 300 points wide and centred; on a screen 375 points wide x would be 37.5.
    const double x = (os::ui::Screen::mainScreen().bounds().size.width - 300) * 0.5;
    EXPECT_EQ(view->superview().get(), static_cast<os::ui::View*>(window_.get()));
    // The last subview is drawn on top, so the banner has to be at the back of this list, also
    // when it is shown again.
    EXPECT_EQ(window_->subviews().back(), view);
    EXPECT_EQ(view->frame(), os::ui::Rect(x, c.top, 300, 75));
    EXPECT_FALSE(view->isHidden());
    auto label = views_->timePops.back()->label;
    EXPECT_EQ(label->text(), "5秒后自动关闭");
    // The label starts at 5 and falls by one each second: 4 after the first step, 1 after the
    // fourth. The fifth step, after the loop, hides the banner instead of showing 0.
    for (int left = 4; left >= 1; --left) {
      os::testing::advance(1);
      EXPECT_EQ(label->text(), os::format("%d秒后自动关闭", left));
      EXPECT_FALSE(view->isHidden());
    }
    // The slide ended at 2 s in the same place.
    EXPECT_EQ(view->frame(), os::ui::Rect(x, c.top, 300, 75));
    os::testing::advance(1);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(view->window());  // kept in the key window, hidden
  }
  // Made once and kept.
  EXPECT_EQ(views_->timePops.size(), 1u);
}

TEST_F(StoreTest, TheBannerStaysAwayWithTheHallOpenOrWithoutARole) {
  game_.reply("menu/new", menu(Value::array({"3"}), times(1000)));
  ready();
  // Each of the three conditions is broken alone and then put back: hall open, no time store, no
  // role. A banner would otherwise stay away for a reason the step does not mean to test.
  core().setIsHallOpen(true);
  core().popViewanimate();
  EXPECT_FALSE(bannerShown());
  core().setIsHallOpen(false);
  core().setIsTimeStore(false);
  core().popViewanimate();
  EXPECT_FALSE(bannerShown());
  core().setIsTimeStore(true);
  // A new login forgets the role ("").
  ASSERT_TRUE(login());
  os::testing::runUntilIdle();
  EXPECT_EQ(core().roleid(), "");
  core().popViewanimate();
  EXPECT_FALSE(bannerShown());
}

TEST_F(StoreTest, AnExpiringReminderWithTheHallOpenShowsNothingLater) {
  game_.reply("menu/new", menu(Value::array({"3"}), times(2)));
  ready();
  ASSERT_TRUE(openHall());
  // openHall() has already used 1 s, so the 2 s reminder runs out while the hall is open.
  os::testing::advance(2);
  EXPECT_FALSE(bannerShown());
  views_->hall(0)->close();
  // A reminder that ran out under an open hall is dropped, not postponed: closing the hall and
  // waiting 10 s brings no banner.
  os::testing::advance(10);
  EXPECT_FALSE(bannerShown());
}

TEST_F(StoreTest, TappingTheBannerHidesItAndOpensTheHallASecondLater) {
  game_.reply("menu/new", menu(Value::array({"1", "2", "3"}), times(1)));
  ready();
  os::testing::advance(1);
  ASSERT_TRUE(bannerShown());
  ASSERT_TRUE(os::testing::tap(banner()));
  EXPECT_FALSE(bannerShown());
  // A tap goes through the same one-second wait as zelt_openGmShop(): at 0.9 s no goods were
  // requested, and at 1.0 s the hall's requests go out.
  os::testing::advance(0.9);
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
  os::testing::advance(0.1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->gmShops.size() == 1; }));
  EXPECT_EQ(views_->hall(0)->shop_type, "3");
  // The close image only hides it.
  core().popViewanimate();
  os::testing::runUntilIdle();
  EXPECT_FALSE(bannerShown());  // the hall is open
  views_->hall(0)->close();
  core().popViewanimate();
  ASSERT_TRUE(bannerShown());
  views_->timePops.back()->tapClose();
  EXPECT_FALSE(bannerShown());
  // Twice the opening delay, so a hall wrongly asked for by the close image would have appeared.
  os::testing::advance(2);
  EXPECT_EQ(views_->gmShops.size(), 1u);
}

TEST_F(StoreTest, TheRefreshLoopAfterASecondLoginStopsAtTheFirstMenuWithoutTheTimeStore) {
  // A refresh every 5 s, with the reminder pushed out to 1000 s so that only the loop causes
  // further menu requests.
  game_.reply("menu/new", menu(Value::array({"3"}), times(1000, 5)));
  ready();
  ASSERT_TRUE(core().isTimeStore());
  // The loop starts with a login made while the time store is already known, so the first login in
  // ready() does not start it.
  ASSERT_TRUE(login());
  os::testing::runUntilIdle();
  const std::size_t menus = game_.requestCount("menu/new");
  // Two turns listing "3", several times over: one loop.
  game_.reply("menu/new", menu(Value::array({"3", "3"}), times(1000, 5)));
  for (int turn = 1; turn <= 2; ++turn) {
    os::testing::advance(5);
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return game_.requestCount("menu/new") == menus + static_cast<std::size_t>(turn); }));
    ASSERT_TRUE(waitLogged("menu/new reply", logged("menu/new reply") + 1));
    EXPECT_FALSE(bannerShown());  // no role since the new login
  }
  // The loop looks at the reply, not at the state before the request. This third request is
  // therefore still sent, and its menu without "3" keeps a fourth from following.
  game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 5)));
  os::testing::advance(5);
  ASSERT_TRUE(waitLogged("menu/new reply", logged("menu/new reply") + 1));
  const std::size_t last = game_.requestCount("menu/new");
  EXPECT_EQ(last, menus + 3);
  // Four refresh periods, in which a loop still running would have sent more requests.
  os::testing::advance(20);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("menu/new"), last);
}

// --- activity hall --------------------------------------------------------------------------

TEST_F(StoreTest, QuickRequestsOpenOneHallASecondAfterTheLast) {
  ready();
  // The requests fall at 0, 0.2 and 0.4 s and the loop ends at 0.6 s. Each one restarts the wait,
  // so the hall is due at 1.4 s: nothing at 1.3 s, then the last 0.1 s step opens it.
  for (int i = 0; i < 3; ++i) {
    core().zelt_openGmShop();
    os::testing::advance(0.2);
  }
  os::testing::advance(0.7);
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
  os::testing::advance(0.1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->gmShops.size() == 1; }));
  os::testing::advance(3);
  os::testing::runUntilIdle();
  EXPECT_EQ(views_->gmShops.size(), 1u);
  // One request of each kind shows that the two earlier openings were cancelled and not merely
  // hidden by the check for an open hall.
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 1u);
  EXPECT_EQ(game_.requestCount("store/vipgoods"), 1u);
}

TEST_F(StoreTest, TheHallGetsTheStoreStateInOrderWithTheRoleContext) {
  ready();
  auto hall = openHall();
  ASSERT_TRUE(hall);
  // show comes last because the window has to have its data before it appears. The exact list also
  // fails when a setter is added or moved, so it has to change along with the core.
  EXPECT_EQ(hall->calls, (std::vector<std::string>{
                             "shop_type", "playerDic", "responseArray", "VIPArray", "menuBtnArray",
                             "token", "super_user_id", "gmdesc", "vipdesc", "gmtotal_money",
                             "viptotal_money", "userInfo", "roleid", "show"}));
  EXPECT_TRUE(core().isHallOpen());
  EXPECT_EQ(hall->shop_type, "3");
  EXPECT_EQ(hall->token, core().token());
  EXPECT_EQ(hall->roleid, ChannelSDKServer::kRoleID);
  EXPECT_EQ(hall->gmdesc, "GM特权");
  EXPECT_EQ(hall->vipdesc, "VIP特权");
  EXPECT_EQ(hall->gmtotal_money, "0");
  EXPECT_EQ(os::describe(hall->responseArray[0]["name"]), "GM特权一");
  EXPECT_EQ(os::describe(hall->vipArray[0]["name"]), "VIP特权一");
  EXPECT_EQ(hall->menuBtnArray, Value::array({"1", "2", "3"}));
  const Value context = parseJSON(hall->userInfo);
  EXPECT_NE(hall->userInfo.find("\n"), std::string::npos);  // pretty-printed
  // Keeps both role ids: super_role_id is the channel's and cp_role_id is the game's "r9".
  // role_level is the text from the last role report.
  EXPECT_EQ(context, Value::dict({{"super_user_id", ChannelSDKServer::kSuperUserID},
                                  {"super_role_id", ChannelSDKServer::kRoleID},
                                  {"super_token", core().token()},
                                  {"cp_role_id", "r9"},
                                  {"game_id", "1001"},
                                  {"service_id", "s1"},
                                  {"channel_id", "256"},
                                  {"service_name", "一服"},
                                  {"role_name", "勇者"},
                                  {"role_level", "30"}}));
  EXPECT_EQ(context.count(), 10u);
  // The request names the channel's role id, and its server_id is the service_id "s1" of the role
  // report.
  const auto gm = *game_.lastRequestTo("store/gmgoods");
  EXPECT_EQ(gm.queryItems.at("game_id"), "1001");
  EXPECT_EQ(gm.queryItems.at("role_id"), ChannelSDKServer::kRoleID);
  EXPECT_EQ(gm.queryItems.at("server_id"), "s1");
}

TEST_F(StoreTest, TheOrientationPicksTheTwin) {
  // Both upright directions share the portrait window and both sideways ones the landscape window,
  // for the activity hall and the resource hall alike.
  const std::pair<os::ui::InterfaceOrientation, ZELTStoreLayout> cases[] = {
      {os::ui::kInterfaceOrientationPortrait, ZELTStoreLayout::Portrait},
      {os::ui::kInterfaceOrientationPortraitUpsideDown, ZELTStoreLayout::Portrait},
      {os::ui::kInterfaceOrientationLandscapeRight, ZELTStoreLayout::Landscape},
      {os::ui::kInterfaceOrientationLandscapeLeft, ZELTStoreLayout::Landscape}};
  ready();
  for (const auto& [orientation, layout] : cases) {
    SCOPED_TRACE(orientation);
    app().setStatusBarOrientation(orientation);
    auto hall = openHall();
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->layout, layout);
    // The hall has to be closed before the next turn, since an open one blocks another opening and
    // openHall() would return null.
    hall->close();
    const std::size_t replies = logged("infiniteres/goodsnew reply");
    core().zelt_openResourceStore();
    ASSERT_TRUE(waitLogged("infiniteres/goodsnew reply", replies + 1));
    // The resource window follows its reply by one second, so both the reply and the clock step
    // are needed before looking for it.
    os::testing::advance(1);
    ASSERT_FALSE(views_->resourceHalls.empty());
    EXPECT_EQ(views_->resourceHalls.back()->layout, layout);
  }
}

TEST_F(StoreTest, AnEmptyGMReplyKeepsThePreviousListAndTheHallStillOpens) {
  ready();
  auto first = openHall();
  ASSERT_TRUE(first);
  first->close();
  // Accepted but with an empty dictionary as data. That counts as an answer, so the hall opens,
  // but it brings no new list or description and the earlier ones stay in use.
  game_.reply("store/gmgoods", ChannelGameServer::accepted(Value::dict()));
  auto second = openHall();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->responseArray, first->responseArray);
  EXPECT_EQ(second->gmdesc, "GM特权");
}

// The hall's recharged amounts and descriptions from replies that send them
// null, leave them out or send them 1 MB long (two of them in one reply,
// within the client's body limit): nothing, or a cut text.
TEST_F(StoreTest, ThePrivilegeTotalsAndDescriptionsAreShownAsTexts) {
  ready();
  const std::string huge(1 << 20, '8');
  struct Case {
    const char* name;
    Value value;
    std::string shown;
  };
  // The number 648 becomes the text "648". For the huge text the expected value comes from
  // serverTextForDisplay itself, so this test ties the hall to that function without fixing the
  // length of the cut.
  const std::vector<Case> cases = {
      {"null", Value::null(), ""},
      {"missing", Value(), ""},
      {"a number", Value(648), "648"},
      {"1 MB", Value(huge), ZELTDataFormat::serverTextForDisplay(huge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both paths get the same value in total_money and desc, so a single expected text covers all
    // four fields of the hall.
    for (const char* path : {"store/gmgoods", "store/vipgoods"}) {
      Value data = os::testing::withFields(
          Value::dict({{"list", Value::array({ChannelGameServer::privilegeCategory(
                                    "1", "特权一", "1", "0", Value::array({}))})}}),
          {"total_money", "desc"}, c.value);
      game_.reply(path, ChannelGameServer::accepted(data));
    }
    auto hall = openHall();
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->gmtotal_money, c.shown);
    EXPECT_EQ(hall->viptotal_money, c.shown);
    EXPECT_EQ(hall->gmdesc, c.shown);
    EXPECT_EQ(hall->vipdesc, c.shown);
    hall->close();
  }
}

TEST_F(StoreTest, AFailedOrRefusedPrivilegeRequestOpensNoHall) {
  ready();
  // Only the VIP half is refused while the GM half succeeds. The hall needs both, so the test
  // waits for both replies before checking that no window was made.
  game_.reply("store/vipgoods", ChannelGameServer::refused("忙"));
  core().zelt_openGmShop();
  os::testing::advance(1);
  ASSERT_TRUE(waitLogged("store/vipgoods reply"));
  ASSERT_TRUE(waitLogged("store/gmgoods reply"));
  os::testing::runUntilIdle();
  EXPECT_TRUE(views_->gmShops.empty());
  EXPECT_FALSE(core().isHallOpen());

  game_.resetScripts();
  game_.fault("store/gmgoods", closedConnection());
  core().zelt_openGmShop();
  os::testing::advance(1);
  ASSERT_TRUE(waitLogged("store/gmgoods failed"));
  // Counts two because the refused reply of the first round was logged as a reply too.
  ASSERT_TRUE(waitLogged("store/vipgoods reply", 2));
  os::testing::runUntilIdle();
  EXPECT_TRUE(views_->gmShops.empty());

  // Nothing was left waiting: the next opening works.
  game_.resetScripts();
  // The half that succeeded in each failed opening must not count towards a later one, and the
  // opening itself must not stay marked as under way.
  EXPECT_TRUE(openHall());
}

TEST_F(StoreTest, ClosingByAnyRoadBringsBackTheTimeStoreTab) {
  ready();
  auto hall = openHall();
  ASSERT_TRUE(hall);
  hall->close();
  EXPECT_FALSE(core().isHallOpen());
  EXPECT_EQ(core().shop_type(), "3");

  // The chosen tab holds for one opening only. It is passed to the hall as "1" and goes back to
  // "3" once the hall is gone, here through the recharge road, which also tells the host.
  core().setShop_type("1");
  hall = openHall();
  ASSERT_TRUE(hall);
  EXPECT_EQ(hall->shop_type, "1");
  hall->recharge();
  EXPECT_EQ(core().shop_type(), "3");
  EXPECT_FALSE(core().isHallOpen());
  ASSERT_EQ(host_->recharges.size(), 1u);
  EXPECT_EQ(parseJSON(host_->recharges[0]),
            Value::dict({{"event", "open_shop"}, {"ext1", ""}, {"ext2", ""}}));

  // Closed from another queue (an order notice reaching the window).
  core().setShop_type("2");
  hall = openHall();
  ASSERT_TRUE(hall);
  os::dispatch::globalQueue()->async([hall] { hall->close(); });
  // close() runs on a background queue here, so the core's state is awaited instead of being read
  // straight after the call.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !core().isHallOpen(); }));
  EXPECT_EQ(core().shop_type(), "3");
}

TEST_F(StoreTest, TheHallNeedsAGameIdThenARole) {
  // Neither launched nor logged in, so there is no game id yet. This check comes before the role
  // check, which is why the text asks for a login and not for a role report.
  core().openActivityHall();
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return ZELTProgressHUD::sharedView()->statusLabel()->text() == "请先登录"; }));
  launch();
  ASSERT_TRUE(login());
  ZELTProgressHUD::dismiss();
  core().openActivityHall();
  core().zelt_openResourceStore();
  EXPECT_TRUE(os::testing::runMainUntil([&] {
    return ZELTProgressHUD::sharedView()->statusLabel()->text() == "请先调用上报角色方法";
  }));
  // Longer than the one-second opening delays, so a request wrongly left waiting would be sent
  // before the counts are read.
  os::testing::advance(2);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("menu/new"), 0u);
  EXPECT_EQ(game_.requestCount("infiniteres/goodsnew"), 0u);
}

// --- resource hall --------------------------------------------------------------------------

TEST_F(StoreTest, TheResourceReplyDecidesBetweenHallAndNotOpen) {
  struct Case {
    const char* name;
    Value reply;
    bool hall;
    bool notOpen;
  };
  const Value goods = ChannelGameServer::accepted(
      Value::dict({{"list", Value::array({Value::dict({{"id", "501"}})})}, {"notice", "公告"}}));
  // Changes the status from text to the number 200 and leaves the rest, so the two "goods" cases
  // differ in nothing else.
  auto with200 = [](const Value& reply) {
    os::MutableDict d = os::MutableDict::from(reply.mutableCopy());
    d.set("status", 200);
    return d.value();
  };
  // An accepted reply opens the hall only when its data is a dictionary with content; empty,
  // missing or list data brings the "not open" window instead. A refused reply brings neither of
  // them.
  const Case cases[] = {
      {"goods", goods, true, false},
      {"status 200 as a number", with200(goods), true, false},
      {"data empty", ChannelGameServer::accepted(Value::dict()), false, true},
      {"no data", ChannelGameServer::accepted(), false, true},
      {"data a list", ChannelGameServer::accepted(Value::array({"x"})), false, true},
      {"status 500", ChannelGameServer::refused("未开放"), false, false},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views_->resourceHalls.clear();
    views_->notOpens.clear();
    game_.reply("infiniteres/goodsnew", c.reply);
    const std::size_t replies = logged("infiniteres/goodsnew reply");
    core().zelt_openResourceStore();
    ASSERT_TRUE(waitLogged("infiniteres/goodsnew reply", replies + 1));
    // The window is due one second after the reply, so at 0.9 s there must be nothing and the last
    // 0.1 s decides.
    os::testing::advance(0.9);
    EXPECT_TRUE(views_->resourceHalls.empty());
    os::testing::advance(0.1);
    EXPECT_EQ(views_->resourceHalls.size(), c.hall ? 1u : 0u);
    EXPECT_EQ(views_->notOpens.size(), c.notOpen ? 1u : 0u);
    if (c.hall) {
      // The window receives the whole reply, status included, and not just its data.
      EXPECT_EQ(views_->resourceHalls[0]->responseData, c.reply);
      EXPECT_EQ(parseJSON(views_->resourceHalls[0]->userInfo)["super_role_id"],
                Value(ChannelSDKServer::kRoleID));
      EXPECT_EQ(views_->resourceHalls[0]->shows, 1);
    }
  }
  // Opens while the activity hall is open, too.
  ASSERT_TRUE(openHall());
  game_.reply("infiniteres/goodsnew", goods);
  views_->resourceHalls.clear();
  core().zelt_openResourceStore();
  ASSERT_TRUE(waitLogged("infiniteres/goodsnew reply", std::size(cases) + 1));
  os::testing::advance(1);
  EXPECT_EQ(views_->resourceHalls.size(), 1u);
}

// --- level-up offers ------------------------------------------------------------------------

TEST_F(StoreTest, EveryMatchingLevelRangeRequestsAnOffer) {
  struct Case {
    const char* level;
    std::size_t offers;
  };
  // Both ends count; an entry that is not two parts is skipped.
  const Case cases[] = {{"10", 2}, {"1", 1}, {"20", 1}, {"21", 0}, {"0", 0}, {"15abc", 1}};
  ready();
  // Level 10 lies in "1,10" and in "10,20" and so asks twice, while 20 is only in the second range
  // and 21 in neither. "15abc" is read as 15 and matches "10,20".
  core().setLevelListArray(Value::array({"1,10", "10,20", "5", "1,2,3", "x"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::size_t before = game_.requestCount("levelstore/report");
    const std::size_t handled = logged("levelstore/report handled");
    core().checkLevelOffers(c.level);
    // A level in one range after it tells when every request was answered.
    core().checkLevelOffers("2");
    // The extra level "2" lies only in "1,10" and adds exactly one request. For level 10 the wait
    // is thus for 2 + 1 = 3 more handled lines, and a case expecting none still has something to
    // wait for.
    ASSERT_TRUE(waitLogged("levelstore/report handled", handled + c.offers + 1));
    os::testing::runUntilIdle();
    EXPECT_EQ(game_.requestCount("levelstore/report") - before, c.offers + 1);
  }
  const auto report = *game_.lastRequestTo("levelstore/report");
  EXPECT_EQ(report.queryItems.at("level"), "30");  // the reported level
  EXPECT_EQ(report.queryItems.at("platform_id"), "256");
  EXPECT_EQ(report.queryItems.at("role_id"), ChannelSDKServer::kRoleID);

  // With the hall open no offer is asked for.
  ASSERT_TRUE(openHall());
  const std::size_t before = game_.requestCount("levelstore/report");
  core().checkLevelOffers("10");
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("levelstore/report"), before);
}

TEST_F(StoreTest, TheOfferShowsItsPictureAndGoOpensTheLevelStoreTab) {
  game_.reply("menu/new", menu(Value::array({"1", "8"}),
                               times(1000, 600, 5000, 5000, 5000, Value::array({"25,35"}))));
  game_.reply("levelstore/report",
              ChannelGameServer::accepted(Value::dict(
                  {{"ads_pic", "https://pics/offer.gif"}, {"items", "[{\"mid\":\"1\"}]"}})));
  // Level 30 lies within "25,35", so the role report itself asks for the offer; no separate call
  // is needed.
  ready("30");
  ASSERT_TRUE(waitLogged("levelstore/report handled"));
  ASSERT_EQ(views_->levelPops.size(), 1u);
  auto offer = views_->levelPops[0];
  EXPECT_EQ(offer->adPic, "https://pics/offer.gif");
  EXPECT_EQ(offer->items, "[{\"mid\":\"1\"}]");
  EXPECT_EQ(offer->shows, 1);
  // Opens the hall with no clock step in between, so this road does not pass through the
  // one-second debounce. The tab is "1" for this opening and returns to "3" on closing.
  offer->go();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->gmShops.size() == 1; }));
  EXPECT_EQ(views_->hall(0)->shop_type, "1");
  views_->hall(0)->close();
  EXPECT_EQ(core().shop_type(), "3");

  // Later reports check the level again, each time; a refused or empty reply shows nothing.
  game_.reply("levelstore/report", ChannelGameServer::accepted(Value::dict()));
  // Level 26 is still within "25,35", so the offer is asked for again. The empty data then shows
  // no second window, though the reply is logged as handled.
  reportRole("26", 0);
  ASSERT_TRUE(waitLogged("levelstore/report handled", 2));
  EXPECT_EQ(views_->levelPops.size(), 1u);
}

// --- the gift chain ---------------------------------------------------------------------------

TEST_F(StoreTest, TheGiftChainWalksLuckDayActive) {
  // Different waits for each gift, 1 s for luck, 2 s for day and 3 s for active, so a step that
  // used the wrong timer would show up.
  game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 1, 2, 3)));
  ready();
  os::testing::advance(1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 1; }));
  auto luck = views_->luckyPlayers[0];
  EXPECT_EQ(luck->type, "luck");
  EXPECT_EQ(os::describe(luck->playerDic["title"]), "幸运玩家礼包");
  EXPECT_EQ(luck->layout, ZELTStoreLayout::Portrait);
  EXPECT_EQ(game_.lastRequestTo("luck/index")->queryItems.at("time"), "luck");
  // Nothing moves on until the button is used.
  os::testing::advance(10);
  EXPECT_EQ(game_.requestCount("luck/index"), 1u);

  // Turned while the luck window is showing. The next window comes out in landscape, so the layout
  // is chosen when a window is made and not when the chain starts.
  app().setStatusBarOrientation(os::ui::kInterfaceOrientationLandscapeLeft);
  luck->tapButton();
  ASSERT_TRUE(waitLogged("领取成功"));
  EXPECT_EQ(game_.lastRequestTo("luck/get")->queryItems.at("time"), "luck");
  // The day wait of 2 s starts once the claim has been answered: nothing at 1.9 s, and the query
  // goes out at 2.0 s.
  os::testing::advance(1.9);
  EXPECT_EQ(game_.requestCount("luck/index"), 1u);
  os::testing::advance(0.1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 2; }));
  auto day = views_->luckyPlayers[1];
  EXPECT_EQ(day->type, "day");
  EXPECT_EQ(day->layout, ZELTStoreLayout::Landscape);

  // The daily gift: the "active" timer, the hall on the voucher tab with the gift data.
  day->tapButton();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->gmShops.size() == 1; }));
  EXPECT_EQ(views_->hall(0)->shop_type, "2");
  EXPECT_EQ(views_->hall(0)->playerDic, day->playerDic);
  EXPECT_EQ(game_.requestCount("luck/get"), 1u);  // nothing claimed for "day"
  os::testing::advance(3);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 3; }));
  EXPECT_EQ(views_->luckyPlayers[2]->type, "active");
  views_->luckyPlayers[2]->tapButton();
  ASSERT_TRUE(waitLogged("领取成功", 2));
  // The active gift is the last link. A chain that started over would have queried again within
  // this minute; the total stays at three.
  os::testing::advance(60);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("luck/index"), 3u);
}

TEST_F(StoreTest, GiftQueryAnswersMoveTheChainAsTheTableSays) {
  struct Case {
    const char* name;
    Value luckReply;
    std::size_t queries;  // luck/index requests in all
    const char* lastType;
  };
  const Value noItems = ChannelGameServer::accepted(Value::dict({{"items", Value::array({})}}));
  // A refusal moves the chain on, so with every query refused all three gifts are asked for. An
  // accepted reply without a usable item list ends it after the first query.
  const Case cases[] = {
      {"luck refused: day, then active", ChannelGameServer::refused("无"), 3, "active"},
      {"luck without items: the chain ends", noItems, 1, "luck"},
      {"luck items not a list: the chain ends",
       ChannelGameServer::accepted(Value::dict({{"items", "x"}})), 1, "luck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core().resetState();
    core().zelt_setStartLoginListener(host_);
    core().setStoreViewFactory(views_);
    game_.clearRequests();
    game_.resetScripts();
    game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 1, 1, 1)));
    // All three gifts share one path, so the answer is picked by the "time" value: luck gets the
    // reply under test, and day and active are refused.
    game_.replyWith("luck/index", [&](const os::testing::HttpRequestRecord& request) {
      return request.queryItems.at("time") == "luck"
                 ? Reply::JSON(c.luckReply)
                 : Reply::JSON(ChannelGameServer::refused("无"));
    });
    ready();
    // The next wait starts only when the reply to the previous query has been handled. Each second
    // is therefore followed by a wait for the loads; a single three-second step could pass before
    // the later timers exist.
    for (int i = 0; i < 3; ++i) {
      os::testing::advance(1);
      ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
    }
    os::testing::advance(5);
    os::testing::runUntilIdle();
    EXPECT_EQ(game_.requestCount("luck/index"), c.queries);
    EXPECT_EQ(game_.lastRequestTo("luck/index")->queryItems.at("time"), c.lastType);
    EXPECT_TRUE(views_->luckyPlayers.empty());
  }
}

TEST_F(StoreTest, TheLuckClaimMovesOnWhateverItsStatusButNotAfterAFailure) {
  struct Case {
    const char* name;
    bool fail;
    Value claim;
    bool dayFollows;
  };
  // It is the arrival of a reply that moves the chain on, not its status. A refused claim is
  // followed by the day gift just like an accepted one, while a broken connection ends the chain.
  const Case cases[] = {{"claimed", false, ChannelGameServer::accepted(), true},
                        {"claim answers 500", false, ChannelGameServer::refused("已领取"), true},
                        {"claim fails in transport", true, Value(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core().resetState();
    core().zelt_setStartLoginListener(host_);
    core().setStoreViewFactory(views_);
    views_->luckyPlayers.clear();
    game_.clearRequests();
    game_.resetScripts();
    game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 1, 1, 1000)));
    if (c.fail) {
      game_.fault("luck/get", closedConnection());
    } else {
      game_.reply("luck/get", c.claim);
    }
    ready();
    // The log runs on through all cases, so both counts are taken fresh before the claim.
    const std::size_t claims = logged("luck/get reply");
    const std::size_t failures = logged("luck/get failed");
    os::testing::advance(1);
    ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 1; }));
    views_->luckyPlayers[0]->tapButton();
    if (!c.fail) {
      ASSERT_TRUE(waitLogged("luck/get reply", claims + 1));
    } else {
      ASSERT_TRUE(waitLogged("luck/get failed", failures + 1));
    }
    os::testing::advance(1);
    if (c.dayFollows) {
      ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 2; }));
    } else {
      os::testing::runUntilIdle();
      // The day wait of 1 s has passed, so the single query is the luck one from before the claim.
      EXPECT_EQ(game_.requestCount("luck/index"), 1u);
    }
  }
}

TEST_F(StoreTest, ACustomLuckyGiftShowsTheFullScreenPictureUntilItsButtonClaimsIt) {
  struct Case {
    const char* isCustom;
    bool custom;
  };
  // Only "2" makes the gift a custom one; with "1" the ordinary window from the view factory is
  // used.
  const Case cases[] = {{"1", false}, {"2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isCustom);
    core().resetState();
    core().zelt_setStartLoginListener(host_);
    core().setStoreViewFactory(views_);
    views_->luckyPlayers.clear();
    game_.clearRequests();
    game_.resetScripts();
    game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 1, 1, 1000)));
    game_.reply("luck/index",
                ChannelGameServer::accepted(Value::dict(
                    {{"is_custom", c.isCustom},
                     {"items", Value::array({ChannelGameServer::gift("1", "钻石", "1")})}})));
    ready();
    const std::size_t queries = logged("luck/index reply");
    const std::size_t claims = logged("luck/get reply");
    os::testing::advance(1);
    // A custom gift makes no view through the factory, so the wait goes by the reply's log line,
    // which both cases write.
    ASSERT_TRUE(waitLogged("luck/index reply", queries + 1));
    os::testing::runUntilIdle();
    EXPECT_EQ(views_->luckyPlayers.size(), c.custom ? 0u : 1u);
    auto gift = core().luckyGiftView();
    ASSERT_EQ(gift != nullptr, c.custom);
    if (!c.custom) continue;
    const auto screen = os::ui::Screen::mainScreen().bounds().size;
    // Centred at a fixed size of 330 by 540: on a 375 by 667 screen the origin would be (22.5,
    // 63.5). The cover behind it fills the whole screen.
    EXPECT_EQ(gift->frame(),
              os::ui::Rect((screen.width - 330) / 2, (screen.height - 540) / 2, 330, 540));
    EXPECT_EQ(gift->image(), nullptr);  // no picture in this bundle
    EXPECT_EQ(core().coverView()->frame(), os::ui::Rect(0, 0, screen.width, screen.height));
    EXPECT_EQ(gift->window(), window_);
    ASSERT_EQ(gift->subviews().size(), 1u);
    auto button = gift->subviews()[0];
    // In the gift's own coordinates: (330 - 110) / 2 = 110 centres the button, and its lower edge
    // at 525 leaves 15 points below it.
    EXPECT_EQ(button->frame(), os::ui::Rect(110, 490, 110, 35));
    ASSERT_TRUE(os::testing::tap(button));
    os::testing::tap(button);  // a second tap claims nothing more
    ASSERT_TRUE(waitLogged("luck/get reply", claims + 1));
    os::testing::runUntilIdle();
    EXPECT_EQ(game_.requestCount("luck/get"), 1u);
    EXPECT_EQ(game_.lastRequestTo("luck/get")->queryItems.at("time"), "luck");
    EXPECT_EQ(core().luckyGiftView(), nullptr);
    EXPECT_FALSE(gift->window());
    os::testing::advance(1);
    // The second query is the one for the day gift, so claiming a custom gift moves the chain on
    // like the ordinary window does.
    ASSERT_TRUE(os::testing::runMainUntil([&] { return game_.requestCount("luck/index") == 2; }));
  }
}

// --- store order hand-off -------------------------------------------------------------------

TEST_F(StoreTest, OneOrderPerNoticeHoweverOftenTheHallOpened) {
  ready();
  // Opening the hall repeatedly must not add another listener for the pay notices each time; if it
  // did, the single notice below would give several orders.
  for (int i = 0; i < 3; ++i) {
    auto hall = openHall();
    ASSERT_TRUE(hall);
    hall->close();
  }
  auto& center = os::foundation::NotificationCenter::defaultCenter();
  center.post(ZELTLEVELPAYNotification, notice("GS-1", "801"));
  os::testing::advance(0.9);
  EXPECT_EQ(sdk_.requestCount("order/index"), 0u);
  // Completes the one second between notice and order; at 0.9 s nothing had been sent.
  os::testing::advance(0.1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return platform_->payments().size() == 1; }));
  os::testing::advance(3);
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("order/index"), 1u);
  const auto order = *sdk_.lastRequestTo("order/index");
  // The notice's order_id becomes game_order_sn in the form, while the other values go over under
  // their own names.
  EXPECT_EQ(order.form.at("game_order_sn"), "GS-1");
  EXPECT_EQ(order.form.at("role_id"), "r9");  // the game's role id
  EXPECT_EQ(order.form.at("good_id"), "801");
  EXPECT_EQ(order.form.at("money"), "6");
  EXPECT_EQ(order.form.at("remark"), "自选:金币");
  const Value built = parseJSON(core().roleData1());
  EXPECT_EQ(built.count(), 10u);
  EXPECT_EQ(built["super_user_id"], Value(ChannelSDKServer::kSuperUserID));

  // Two notices 0.5 s apart on one road: one order, the second one's.
  center.post(ZELTGIFTPAYNotification, notice("GS-2", "301"));
  os::testing::advance(0.5);
  center.post(ZELTGIFTPAYNotification, notice("GS-3", "302"));
  // GS-3 came at 0.5 s and restarted the wait, so its order is due at 1.5 s, which is where this
  // step ends. GS-2, due at 1.0 s, was replaced.
  os::testing::advance(1.0);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return platform_->payments().size() == 2; }));
  os::testing::advance(2);
  os::testing::runUntilIdle();
  // GS-1 from the first part and GS-3; GS-2 never became an order.
  EXPECT_EQ(sdk_.requestCount("order/index"), 2u);
  EXPECT_EQ(sdk_.lastRequestTo("order/index")->form.at("game_order_sn"), "GS-3");
}

TEST_F(StoreTest, AGiftAndAResourceNoticeEachGiveTheirOwnOrder) {
  ready();
  ASSERT_TRUE(openHall());
  views_->hall(0)->close();
  const std::size_t replies = logged("infiniteres/goodsnew reply");
  core().zelt_openResourceStore();
  ASSERT_TRUE(waitLogged("infiniteres/goodsnew reply", replies + 1));
  os::testing::advance(1);
  ASSERT_EQ(views_->resourceHalls.size(), 1u);

  auto& center = os::foundation::NotificationCenter::defaultCenter();
  // Posted off the main queue, as the store cells' POST completions do.
  bool posted = false;
  os::dispatch::globalQueue()->async([&] {
    center.post(ZELTGIFTPAYNotification, notice("GS-G", "301"));
    posted = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return posted; }));
  // Lets main-queue work caused by the background notice run before the clock moves, so that its
  // one-second wait is counted from here.
  os::testing::runUntilIdle();
  os::testing::advance(0.5);
  center.post(ZELTResourcePAYNotification, notice("GS-R", "501"));
  // The gift order is due at 1.0 s and the resource order at 1.5 s, and this step ends at 1.5 s.
  // The notices are only 0.5 s apart, yet neither replaces the other, because each road has its
  // own wait.
  os::testing::advance(1.0);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return sdk_.requestCount("order/index") == 2; }));
  std::vector<std::string> orders;
  for (const auto& r : sdk_.requestsTo("order/index")) orders.push_back(r.form.at("game_order_sn"));
  // Sent 0.5 s apart on the clock; they may reach the server in either order.
  std::sort(orders.begin(), orders.end());
  EXPECT_EQ(orders, (std::vector<std::string>{"GS-G", "GS-R"}));
  os::testing::advance(3);
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("order/index"), 2u);
}

TEST_F(StoreTest, ANoticeWithAMissingValueReachesTheOrderChecks) {
  ready();
  ASSERT_TRUE(openHall());
  // This notice has neither order_id nor remark. The missing order number is stopped by the order
  // checks, whose text names the form field, and the missing remark appears in the built data as
  // the text "(null)".
  os::foundation::NotificationCenter::defaultCenter().post(
      ZELTGIFTPAYNotification,
      Value::dict({{"good_id", "301"}, {"good_name", "礼包"}, {"money", "6"}}));
  os::testing::advance(1);
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return ZELTProgressHUD::sharedView()->statusLabel()->text() == "game_order_sn为空"; }));
  EXPECT_EQ(parseJSON(core().roleData1())["remark"], Value("(null)"));
}

// --- one hall at a time, one offer kind, one refresh loop
// -------------------------------------------

TEST_F(StoreTest, NoSecondHallOpensOverAnOpenOne) {
  ready();
  // Two openings in one turn both pass the first check; the second window
  // is refused when it would be built.
  core().openActivityHall();
  core().openActivityHall();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->gmShops.size() == 1; }));
  // The log line shows that the second opening got as far as building its window and was refused
  // there, after its requests had been sent.
  ASSERT_TRUE(waitLogged("activity hall already open"));
  EXPECT_EQ(views_->gmShops.size(), 1u);
  // With the hall open, every road to a second one is ignored at once.
  const std::size_t gm = game_.requestCount("store/gmgoods");
  core().zelt_openGmShop();
  os::testing::advance(1);
  core().setShop_type("1");
  core().openActivityHall();
  os::testing::runUntilIdle();
  EXPECT_EQ(views_->gmShops.size(), 1u);
  // With a hall open the request is refused at the start, so not even the goods are asked for.
  EXPECT_EQ(game_.requestCount("store/gmgoods"), gm);
  EXPECT_TRUE(core().isHallOpen());
  // The one window's close is the one that counts.
  views_->hall(0)->close();
  EXPECT_FALSE(core().isHallOpen());
  EXPECT_TRUE(openHall());
}

TEST_F(StoreTest, OnlyADictionaryIsALevelOffer) {
  struct Case {
    const char* name;
    Value data;
    std::size_t offers;
  };
  const Value offer = Value::dict({{"ads_pic", "https://pics/offer.png"}, {"items", "[]"}});
  // Only a dictionary with content counts as an offer. A list is not unwrapped, even when its
  // single entry would be a valid offer.
  const Case cases[] = {
      {"a dictionary", offer, 1},
      {"a list", Value::array({offer}), 0},
      {"a text", "offer", 0},
      {"an empty dictionary", Value::dict(), 0},
  };
  ready();
  // A range wide enough for level 30 to match in every case, so only the reply's data decides
  // whether a window appears.
  core().setLevelListArray(Value::array({"1,100"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views_->levelPops.clear();
    game_.reply("levelstore/report", ChannelGameServer::accepted(c.data));
    // The handled line is written also when no window follows, which gives the cases expecting
    // none something definite to wait for.
    const std::size_t handled = logged("levelstore/report handled");
    core().checkLevelOffers("30");
    ASSERT_TRUE(waitLogged("levelstore/report handled", handled + 1));
    os::testing::runUntilIdle();
    EXPECT_EQ(views_->levelPops.size(), c.offers);
  }
}

TEST_F(StoreTest, RepeatedLoginsRunOneRefreshLoop) {
  game_.reply("menu/new", menu(Value::array({"3"}), times(1000, 5)));
  ready();
  ASSERT_TRUE(core().isTimeStore());
  // Each of these logins finds the time store already listed and could start a loop of its own.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(login());
  os::testing::runUntilIdle();
  const std::size_t menus = game_.requestCount("menu/new");
  for (int period = 1; period <= 2; ++period) {
    os::testing::advance(5);
    ASSERT_TRUE(waitLogged("menu/new reply", logged("menu/new reply") + 1));
    // Waits for all loads before counting, so that requests from a second or third loop would be
    // included. One request for each 5 s period is expected, not three.
    ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
    EXPECT_EQ(game_.requestCount("menu/new"), menus + static_cast<std::size_t>(period));
  }
}

// --- logout -------------------------------------------------------------------------------------

TEST_F(StoreTest, ALoginWithinTheGiftWaitAfterALogoutRunsOneChain) {
  // A luck wait of 3 s, long enough for the logout and the new login to fall inside it; the day
  // and active waits are far out of reach.
  game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 3, 1000, 1000)));
  ready();
  core().zelt_logout();
  ASSERT_TRUE(login());
  // Two menu replies are awaited again: this menu does not list "3", so the day was not armed by
  // the first report.
  reportRole("30");
  os::testing::advance(3);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return views_->luckyPlayers.size() == 1; }));
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  // Time for a chain left from before the logout to show itself; the counts below must still be
  // one query and one window.
  os::testing::advance(10);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("luck/index"), 1u);
  EXPECT_EQ(views_->luckyPlayers.size(), 1u);
}

TEST_F(StoreTest, LogoutStopsEveryStoreFlowUnderWay) {
  game_.reply("menu/new", menu(Value::array({"1", "3"}), times(1000, 5, 3, 1000, 1000)));
  ready();
  // A second login starts the refresh loop; a role again for the halls.
  ASSERT_TRUE(login());
  reportRole("30", 0);
  // Makes sure the role is back after the second login; without it the halls below would refuse to
  // open and the test would prove nothing about the logout.
  ASSERT_EQ(core().roleid(), ChannelSDKServer::kRoleID);
  // A hall opening waits for its second; a resource query waits for its reply.
  core().zelt_openGmShop();
  os::testing::HttpFault slow;
  // The delay holds the reply back, so the logout falls between request and answer. Waiting until
  // the server has the request makes sure that it was really sent.
  slow.delay = 0.3;
  game_.fault("infiniteres/goodsnew", slow);
  core().zelt_openResourceStore();
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return game_.requestCount("infiniteres/goodsnew") == 1; }));
  const std::size_t menus = game_.requestCount("menu/new");

  core().zelt_logout();
  // A reply to a request from before the logout is recognised on arrival and dropped, rather than
  // the request being taken back. The log line tells when that has happened.
  ASSERT_TRUE(waitLogged("store reply from before a logout dropped: infiniteres/goodsnew"));
  // The refresh (5 s), the lucky gift (3 s) and the hall (1 s) were all due.
  os::testing::advance(10);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("menu/new"), menus);
  EXPECT_EQ(game_.requestCount("luck/index"), 0u);
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
  EXPECT_TRUE(views_->gmShops.empty());
  EXPECT_TRUE(views_->resourceHalls.empty());
  EXPECT_TRUE(views_->notOpens.empty());
  EXPECT_FALSE(core().isHallOpen());

  // Without a role nothing opens, whoever asks.
  core().openActivityHall();
  // Together with the calls around it this tries three further roads to a window, none of which
  // may open one once the role is gone.
  core().toGmShop();
  core().openResourceStore();
  os::testing::runUntilIdle();
  EXPECT_TRUE(views_->gmShops.empty());
  EXPECT_TRUE(views_->resourceHalls.empty());

  // The next player's stores start afresh.
  game_.resetScripts();
  game_.reply("menu/new", menu(Value::array({"1", "3"}), times(1000, 5, 3, 1000, 1000)));
  ASSERT_TRUE(login());
  // Waits for one menu reply, where an unarmed day gives two: the stores start again after the
  // logout, but the day was already marked as armed for this user.
  reportRole("30", 1);
  EXPECT_TRUE(openHall());
}

TEST_F(StoreTest, LogoutTakesTheCustomGiftAwayUnclaimed) {
  game_.reply("menu/new", menu(Value::array({"1"}), times(1000, 600, 1, 1, 1000)));
  game_.reply("luck/index",
              ChannelGameServer::accepted(Value::dict(
                  {{"is_custom", "2"},
                   {"items", Value::array({ChannelGameServer::gift("1", "钻石", "1")})}})));
  ready();
  os::testing::advance(1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return core().luckyGiftView() != nullptr; }));
  // Both views are held here because the core lets go of them at logout; the test can then still
  // check that they left the window.
  auto gift = core().luckyGiftView();
  auto cover = core().coverView();
  core().zelt_logout();
  EXPECT_EQ(core().luckyGiftView(), nullptr);
  EXPECT_FALSE(gift->window());
  EXPECT_FALSE(cover->window());
  // Longer than the day wait of 1 s. Taking the gift away at logout must not count as claiming it.
  os::testing::advance(5);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("luck/get"), 0u);
}

// --- time utilities ---------------------------------------------------------------------------

TEST_F(StoreTest, TimeUtilitiesCountToTheNextFullHour) {
  // The utilities work with the system time zone, so it is fixed to match the UTC hours of the
  // table. It is put back at the end together with the clock.
  os::TimeZone::setSystemTimeZone(os::TimeZone::UTC());
  struct Case {
    const char* name;
    double hour;  // a full hour, UTC
  };
  // The last days of December fall in the next week-based year ("YYYY"):
  // the hour there must still be the calendar's.
  const Case cases[] = {
      {"2025-05-20 00:00", 1747699200},
      {"2024-12-30 10:00 (week year 2025)", 1735552800},
      {"2024-12-31 23:00 (week year 2025)", 1735686000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At the full hour the answer is 3600 and not 0, since the next hour is meant; one second
    // later it is 3599, at 1799 s it is 1801, and in the last second it is 1.
    for (double offset : {0.0, 1.0, 1799.0, 3599.0}) {
      os::testing::useManualClock(c.hour + offset);
      EXPECT_EQ(VEVEvozAvodez::getNowTimeWithString(),
                os::format("%ld", static_cast<long>(3600 - offset)));
      EXPECT_EQ(VEVEvozAvodez::getNowTimeTimestamp(),
                os::format("%ld", static_cast<long>(c.hour + offset)));
    }
  }
  os::testing::useManualClock();
  os::TimeZone::setSystemTimeZone(nullptr);
}

}  // namespace
