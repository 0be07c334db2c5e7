// The game host's bridge: the dispatch table, the JSON texts handed to the
// channel core, the answers written back to the page, the cover and the
// reloads after failed loads.
#include "game/ViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/JavaScriptEscaping.h"
#include "game/GameStartPageConfig.h"
#include "game/ZELTJSON.h"
#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/Testing.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "os/testing/HttpServer.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/ui/AlertController.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"
#include "os/web/WebViewConfiguration.h"

namespace {

// A host whose calls into the channel core are recorded instead of made.
class RecordingHost : public ViewController {
 public:
  // The names of the core calls in the order they were made. A test that repeats a step clears
  // this list first, because entries otherwise pile up across posts.
  std::vector<std::string> calls;
  // The JSON arguments of the role and order calls alone, so an index here does not match one in
  // calls once a login, logout or store call is mixed in. After a role report and then a payment,
  // texts[0] is the report and texts[1] the order.
  std::vector<std::string> texts;

 protected:
  void coreLoginStart() override { calls.push_back("login"); }
  void coreRoleUpdate(const std::string& json) override {
    calls.push_back("role");
    texts.push_back(json);
  }
  void coreOrder(const std::string& json) override {
    calls.push_back("order");
    texts.push_back(json);
  }
  void coreLogout() override { calls.push_back("logout"); }
  void coreOpenGmShop() override { calls.push_back("gmShop"); }
  void coreOpenResourceStore() override { calls.push_back("resourceStore"); }
};

// Reads a text back into a value, so tests compare members and not the white space or member order
// of the pretty-printed output.
os::Value parseJSON(const std::string& text) {
  os::Data data(text.begin(), text.end());
  return os::foundation::JSONSerialization::JSONObjectWithData(data);
}

// Builds the request as the page posts it: the object is serialized first and travels as one
// string, since the bridge ignores an object posted as such.
std::string message(const std::string& action, const os::Value& data) {
  return JSONString(os::Value::dict({{"action", action}, {"data", data}})).str();
}

// Gives each test a host that is on screen with its view loaded and its spinner running, but with
// no channel user id. Tests that need a complete role report or order call signIn() first. Time
// passes through os::testing::advance, and queued work runs through runUntilIdle.
class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start page address lives in a shared instance that outlives the test. It is reset before
    // the host exists and again in TearDown, so an address set by one test does not reach the
    // next.
    GameStartPageConfig::sharedInstance().reset();
    host = std::make_shared<RecordingHost>();
    // A landscape window whose size differs from the main screen's bounds. Checks on frames set
    // while the view loaded therefore compare with the screen, and checks on later layout with the
    // view's own bounds.
    window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 812, 375));
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    host->loadViewIfNeeded();
    // A fatal check, because nearly every helper below goes through the web view's page and would
    // dereference null without it.
    ASSERT_TRUE(host->wkWebView);
  }
  void TearDown() override {
    os::testing::resetUI();
    GameStartPageConfig::sharedInstance().reset();
  }

  // Returns whether a handler heard the message, not whether the host acted on it: a malformed
  // text under the registered name still gives true, while an unregistered name gives false.
  bool post(const os::Value& body, const std::string& name = "eventComplete") {
    return host->wkWebView->page().postMessage(name, body);
  }
  bool post(const std::string& action, const os::Value& data) {
    return post(os::Value(message(action, data)));
  }
  // Takes the host through a channel login, which sets super_user_id and serviceToken. The login
  // also answers the page with "loginNotify", and that script is evaluated on a later turn, so the
  // queue must run before the scripts are cleared. In the other order the answer would turn up in
  // the test's own replies().
  void signIn() {
    host->zelt_LightGetChannelLoginCallBack(
        os::Value::dict({{"super_user_id", "100001"}, {"token", "abcdef"}}));
    os::testing::runUntilIdle();
    host->wkWebView->page().clearEvaluatedScripts();
  }
  // The reply JSON objects the page received, decoded from the scripts.
  std::vector<os::Value> replies() {
    // Answers are evaluated on a later main-queue turn, so the queue is emptied before the scripts
    // are read. The scripts are not cleared here: a second call returns the earlier answers again.
    os::testing::runUntilIdle();
    std::vector<os::Value> out;
    for (const auto& script : host->wkWebView->page().evaluatedScripts()) {
      // The JSON text is what remains between these two. The prefix has 17 characters and the
      // suffix 2, so the 21 characters of "CallbackFromIOS('{}')" leave the 2 of "{}".
      const std::string prefix = "CallbackFromIOS('", suffix = "')";
      EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
      EXPECT_GE(script.size(), prefix.size() + suffix.size());
      std::string body =
          script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
      // The tests' replies hold no character that needs an escape but "\"".
      std::string text;
      // Undoes the script escaping by dropping each backslash and keeping the character after it,
      // so {\"data\":\"\"} becomes {"data":""}. An escape such as \n would come out as a plain n,
      // which is why this decoder suits quotes alone. The bound check keeps a backslash at the
      // very end as it is.
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        text += body[i];
      }
      out.push_back(parseJSON(text));
    }
    return out;
  }

  // Declared before the window, so it is destroyed after it. The test's own reference also keeps
  // the host reachable while the window shows it.
  std::shared_ptr<RecordingHost> host;
  std::shared_ptr<os::ui::Window> window;
};

// Names are compared as exact text. Each near miss below is still heard by the handler, so post()
// gives true, but no core call follows.
TEST_F(ViewControllerTest, DispatchesExactActionNamesOnly) {
  struct Case {
    const char* action;
    std::vector<std::string> calls;
  };
  // The accepted spelling is "openResourseStore"; the dictionary spelling "openResourceStore" does
  // nothing, so correcting it on one side alone would break the page. Letter case and a trailing
  // space count too. "goPay" is a name the host sends to the page and is not a request.
  const std::vector<Case> cases = {
      {"login", {"login"}},
      {"logout", {"logout"}},
      {"openStore", {"gmShop"}},
      {"openResourseStore", {"resourceStore"}},
      {"openResourceStore", {}},
      {"openresoursestore", {}},
      {"Login", {}},
      {"login ", {}},
      {"", {}},
      {"goPay", {}},
  };
  for (const auto& c : cases) {
    host->calls.clear();
    EXPECT_TRUE(post(c.action, os::Value::dict()));
    // Not every action reaches the core within the post itself ("pay" waits for the next turn), so
    // the queue is run before the calls are compared. This also gives a wrongly accepted name time
    // to show up.
    os::testing::runUntilIdle();
    EXPECT_EQ(host->calls, c.calls) << c.action;
  }
}

TEST_F(ViewControllerTest, IgnoresMessagesThatAreNotAJSONTextOrComeUnderAnotherName) {
  // An object posted instead of a JSON text.
  EXPECT_TRUE(post(os::Value::dict({{"action", "login"}, {"data", os::Value::dict()}})));
  // Not JSON, JSON without an action, a number, the null object.
  EXPECT_TRUE(post(os::Value("login")));
  // A valid object that has no action to dispatch on.
  EXPECT_TRUE(post(os::Value("{\"data\":{}}")));
  EXPECT_TRUE(post(os::Value(42)));
  EXPECT_TRUE(post(os::Value::null()));
  // Valid JSON that even contains an action's name, but the top level is a list and not an object.
  EXPECT_TRUE(post(os::Value("[\"login\"]")));
  os::testing::runUntilIdle();
  EXPECT_TRUE(host->calls.empty());
  // Another handler name is not registered at all.
  EXPECT_FALSE(post(os::Value(message("login", os::Value::dict())), "otherHandler"));
  EXPECT_TRUE(host->calls.empty());
  // The page gets no error answer for a bad message, so it cannot learn from the bridge that a
  // request was ignored.
  EXPECT_TRUE(replies().empty());
}

// The bridge acts on the main frame's messages; a sub-frame's (an advert's,
// a frame the page made) only when the origin its document runs with was
// trusted by name: its scheme, host and port, never its address's text (an
// about:blank, srcdoc or blob: frame runs with its creator's origin).
TEST_F(ViewControllerTest, ActsOnTheMainFrameAndFramesOfTrustedOriginsOnly) {
  // The address and the origin are given separately so that they can disagree. That is the point
  // of the cases below: a frame may show an address on the trusted host and still run with another
  // origin, or show about:blank and run with the trusted one.
  auto frame = [](const char* address, const char* origin) {
    return os::web::FrameInfo{false, os::net::URLRequest(os::URL::parse(address)),
                              os::web::SecurityOrigin::of(os::URL::parse(origin))};
  };
  struct Case {
    const char* what;
    // An empty optional makes postMessage speak for the main frame, which is heard without any
    // trust being granted.
    std::optional<os::web::FrameInfo> frame;  // none: the main frame
    bool acted;
  };
  const std::vector<Case> cases = {
      {"the main frame", std::nullopt, true},
      {"a frame of another origin", frame("https://ads.example/f", "https://ads.example"), false},
      {"a frame whose address names the trusted host, of another origin",
       frame("https://pay.example/x", "https://evil.example"), false},
      {"a blob: frame of another origin",
       frame("blob:https://evil.example/0b1c", "https://evil.example"), false},
      {"a frame of the trusted origin", frame("https://pay.example/box", "https://pay.example"),
       true},
      {"the trusted origin's port written out",
       frame("https://pay.example/", "https://pay.example:443"), true},
      {"an about:blank frame of the trusted origin", frame("about:blank", "https://PAY.example"),
       true},
      {"the trusted host on another port",
       frame("https://pay.example:8443/", "https://pay.example:8443"), false},
      {"the trusted host over http", frame("http://pay.example/", "http://pay.example"), false},
  };
  EXPECT_FALSE(host->trustFrameOrigin("pay.example"));
  // The path and query are ignored: what is trusted is the origin, so frames at /box and / are
  // heard as well.
  EXPECT_TRUE(host->trustFrameOrigin("https://pay.example/anything?at=all"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->calls.clear();
    // The view's frame gate tells whether the message was heard at all.
    EXPECT_EQ(host->wkWebView->page().postMessage(
                  "eventComplete", os::Value(message("login", os::Value::dict())), c.frame),
              c.acted);
    os::testing::runUntilIdle();
    // Checks the effect as well as the gate's answer: a heard message leads to exactly one login,
    // a dropped one to no core call.
    EXPECT_EQ(host->calls,
              c.acted ? std::vector<std::string>{"login"} : std::vector<std::string>{});
  }
}

// The spinner stops before the message is judged, so even a text that cannot be parsed ends the
// wait.
TEST_F(ViewControllerTest, EveryMessageStopsTheSpinner) {
  EXPECT_TRUE(host->isSpinning());
  post(os::Value("not json"));
  EXPECT_FALSE(host->isSpinning());
}

TEST_F(ViewControllerTest, RoleReportJSONDefaultsTheLevelAndFillsTheFixedMembers) {
  signIn();
  post("uploadGameRoleInfo",
       os::Value::dict(
           {{"role_id", "1"}, {"service_id", "2"}, {"service_name", "S"}, {"role_name", "R"}}));
  // No queue run is needed before this check: a role report reaches the core within the post,
  // unlike a payment, which goes out on the next turn.
  ASSERT_EQ(host->calls, std::vector<std::string>{"role"});
  os::Value role = parseJSON(host->texts[0]);
  // Four members come from the page and the user id from the host's last login. The missing level
  // becomes "1", the missing power value reads "(null)", and "describe", "money" and "experience"
  // are fixed texts that the page does not supply.
  EXPECT_EQ(role, os::Value::dict({{"super_user_id", "100001"},
                                   {"service_id", "2"},
                                   {"service_name", "S"},
                                   {"role_id", "1"},
                                   {"role_name", "R"},
                                   {"role_level", "1"},
                                   {"power_value", "(null)"},
                                   {"describe", ""},
                                   {"money", "金币"},
                                   {"experience", ""}}));
  // Pretty-printed.
  EXPECT_NE(host->texts[0].find('\n'), std::string::npos);
}

// The page may send numbers where the core expects text, so 7, 30 and 1200 arrive as "7", "30" and
// "1200".
TEST_F(ViewControllerTest, RoleReportFieldsAreFormattedAsText) {
  signIn();
  post("uploadGameRoleInfo", os::Value::dict({{"role_id", 7},
                                              {"service_id", "2"},
                                              {"service_name", "S"},
                                              {"role_name", "R"},
                                              {"role_level", 30},
                                              {"power_value", 1200}}));
  ASSERT_EQ(host->texts.size(), 1u);
  os::Value role = parseJSON(host->texts[0]);
  EXPECT_EQ(role["role_id"], os::Value("7"));
  EXPECT_EQ(role["role_level"], os::Value("30"));
  EXPECT_EQ(role["power_value"], os::Value("1200"));
}

TEST_F(ViewControllerTest, IncompleteRoleReportsAreDroppedWithoutAnswer) {
  signIn();
  const os::Value full = os::Value::dict(
      {{"role_id", "1"}, {"service_id", "2"}, {"service_name", "S"}, {"role_name", "R"}});
  for (const char* key : {"role_id", "service_id", "service_name", "role_name"}) {
    // The literal text "(null)" counts as missing just like an absent or empty field, since that
    // is how a missing value reads once it is formatted as text.
    for (const os::Value& bad : {os::Value(), os::Value(""), os::Value("(null)")}) {
      os::MutableDict data = os::MutableDict::from(full.mutableCopy());
      data.set(key, bad);
      // A nil value stands for an absent member, so the key is taken out altogether. A JSON null
      // that is present is a different value and is covered by the next test.
      if (bad.isNil()) data.remove(key);
      post("uploadGameRoleInfo", data.value());
    }
  }
  // A level of "(null)" or "" is no reason to drop the report.
  post("uploadGameRoleInfo", os::Value::dict({{"role_id", "1"},
                                              {"service_id", "2"},
                                              {"service_name", "S"},
                                              {"role_name", "R"},
                                              {"role_level", "(null)"}}));
  os::testing::runUntilIdle();
  // Twelve incomplete reports, four keys with three bad values each, were posted before the
  // complete one. A single recorded call therefore proves that each of the twelve was dropped.
  ASSERT_EQ(host->calls, std::vector<std::string>{"role"});
  EXPECT_EQ(parseJSON(host->texts[0])["role_level"], os::Value("1"));
  EXPECT_TRUE(replies().empty());
}

TEST_F(ViewControllerTest, FieldsThatAreNeitherTextNorNumberAreMissing) {
  signIn();
  const os::Value full = os::Value::dict(
      {{"role_id", "1"}, {"service_id", "2"}, {"service_name", "S"}, {"role_name", "R"}});
  // os::Value::null() is a value that is present, unlike the nil os::Value() used above. The
  // Boolean is listed because it must not pass as the number 1, and the object and the list
  // because their printed form must not pass as an id.
  const os::Value notText[] = {os::Value::null(), os::Value(true), os::Value::dict({{"id", "1"}}),
                               os::Value::array({"1"})};
  // A required field of any of these kinds drops the report, unanswered.
  for (const char* key : {"role_id", "service_id", "service_name", "role_name"}) {
    for (const os::Value& bad : notText) {
      os::MutableDict data = os::MutableDict::from(full.mutableCopy());
      data.set(key, bad);
      post("uploadGameRoleInfo", data.value());
    }
  }
  // Every field null at once: what a page sent in the field.
  post("uploadGameRoleInfo", os::Value::dict({{"role_id", os::Value::null()},
                                              {"service_id", os::Value::null()},
                                              {"service_name", os::Value::null()},
                                              {"role_name", os::Value::null()},
                                              {"role_level", os::Value::null()},
                                              {"power_value", os::Value::null()}}));
  os::testing::runUntilIdle();
  // Covers the sixteen reports with one bad field and the one with nulls throughout. The lists are
  // still empty at this point, so the indexes used further down start at 0.
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(replies().empty());

  // Optional ones read "(null)" (a null level becomes "1"), never "<null>".
  os::MutableDict data = os::MutableDict::from(full.mutableCopy());
  // The level and the power value are optional, so bad kinds here do not drop the report. They are
  // replaced, and by different texts: the level by "1", the power value by "(null)".
  data.set("role_level", os::Value::null());
  data.set("power_value", os::Value::dict({{"p", 1}}));
  post("uploadGameRoleInfo", data.value());
  post("pay", os::Value::dict({{"good_id", os::Value::null()},
                               {"good_name", os::Value(false)},
                               {"money", os::Value::array({6})},
                               {"game_order_sn", 42}}));
  os::testing::runUntilIdle();
  // The four required fields are whole this time, so the report goes out, followed by the order. A
  // payment is not dropped for bad fields; it carries "(null)" in their place.
  ASSERT_EQ(host->calls, (std::vector<std::string>{"role", "order"}));
  const os::Value role = parseJSON(host->texts[0]);
  EXPECT_EQ(role["role_level"], os::Value("1"));
  EXPECT_EQ(role["power_value"], os::Value("(null)"));
  const os::Value order = parseJSON(host->texts[1]);
  EXPECT_EQ(order["good_id"], os::Value("(null)"));
  EXPECT_EQ(order["good_name"], os::Value("(null)"));
  EXPECT_EQ(order["money"], os::Value("(null)"));
  // The number in the same order still arrives as its decimal text, so the three "(null)" above
  // come from the kinds of their values.
  EXPECT_EQ(order["game_order_sn"], os::Value("42"));
}

TEST_F(ViewControllerTest, AMessageLongerThanTheBridgeTakesIsDroppedUnparsed) {
  // A "login" message padded with white space to a given length in bytes.
  const std::string request = message("login", os::Value::dict());
  // JSON allows white space after the value, so padding changes the length of the message and
  // nothing else. The requested length must be at least that of the request, because the
  // subtraction is unsigned.
  auto padded = [&](std::size_t length) {
    return request + std::string(length - request.size(), ' ');
  };
  os::testing::LogCapture log;
  // The limit itself is still accepted: 1048576 bytes are parsed and lead to a login, and one byte
  // more is not.
  EXPECT_TRUE(post(os::Value(padded(ViewController::kMaximumMessageLength))));
  os::testing::runUntilIdle();
  EXPECT_EQ(host->calls, std::vector<std::string>{"login"});

  host->calls.clear();
  // The accepted message above stopped the spinner. It is started again so that the check below
  // shows that messages dropped for their length stop it too.
  host->activityIndicator->startAnimating();
  EXPECT_TRUE(post(os::Value(padded(ViewController::kMaximumMessageLength + 1))));
  // Ten megabytes cost no parse either: the bridge answers at once.
  EXPECT_TRUE(post(os::Value(padded(10u << 20))));
  os::testing::runUntilIdle();
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(replies().empty());
  EXPECT_FALSE(host->isSpinning());
  // The log names the size alone: 1048576 + 1 here, and 10 shifted left by 20 bits, which is
  // 10485760, below.
  EXPECT_TRUE(log.contains("a message of 1048577 bytes ignored"));
  EXPECT_TRUE(log.contains("a message of 10485760 bytes ignored"));
  EXPECT_EQ(ViewController::kMaximumMessageLength, 1024u * 1024u);
}

#if OS_DCHECK_IS_ON()
// The thread is started inside the death statement, so it runs in the child process that is
// expected to die and the test's own process goes on. The queue check exists in checked builds
// only, hence the surrounding condition.
TEST_F(ViewControllerTest, TheBridgeRefusesToRunOffTheMainQueue) {
  EXPECT_DEATH(std::thread([&] {
                 host->callJS(os::Value::dict({{"action", "goPay"}}));
               }).join(),
               "called off the main queue");
  EXPECT_DEATH(std::thread([&] { host->getPayFailCallBack(os::Value::dict()); }).join(),
               "called off the main queue");
}
#endif

TEST_F(ViewControllerTest, RoleReportBeforeAnyChannelLoginIsTheEmptyObject) {
  post("uploadGameRoleInfo",
       os::Value::dict(
           {{"role_id", "1"}, {"service_id", "2"}, {"service_name", "S"}, {"role_name", "R"}}));
  // The report is complete, yet the host has no user id to put first, so the text is an empty
  // object. It is still handed to the core, which is where it gets refused.
  ASSERT_EQ(host->texts.size(), 1u);
  EXPECT_EQ(parseJSON(host->texts[0]), os::Value::dict());
}

TEST_F(ViewControllerTest, PayReachesTheCoreOnTheNextTurnWithEveryField) {
  signIn();
  post("pay", os::Value::dict({{"good_id", "g1"},
                               {"good_name", "Gold Pack"},
                               {"game_order_sn", "cp-1"},
                               {"role_level", 12},
                               {"money", "6.00"},
                               {"service_id", "2"},
                               {"service_name", "S"},
                               {"role_id", "1"},
                               {"role_name", "R"},
                               {"remark", "x"},
                               {"power_value", "99"}}));
  EXPECT_TRUE(host->calls.empty());  // asynchronous
  os::testing::runUntilIdle();
  ASSERT_EQ(host->calls, std::vector<std::string>{"order"});
  // "power_value" was posted but is no member of an order, so it is left out. "super_user_id" was
  // not posted and comes from the host's login. The level 12 arrives as text.
  EXPECT_EQ(parseJSON(host->texts[0]), os::Value::dict({{"good_id", "g1"},
                                                        {"good_name", "Gold Pack"},
                                                        {"game_order_sn", "cp-1"},
                                                        {"role_level", "12"},
                                                        {"super_user_id", "100001"},
                                                        {"money", "6.00"},
                                                        {"service_id", "2"},
                                                        {"service_name", "S"},
                                                        {"role_id", "1"},
                                                        {"role_name", "R"},
                                                        {"remark", "x"}}));
}

TEST_F(ViewControllerTest, PayWithoutFieldsStillReachesTheCore) {
  signIn();
  post("pay", os::Value::dict());
  os::testing::runUntilIdle();
  ASSERT_EQ(host->texts.size(), 1u);
  os::Value order = parseJSON(host->texts[0]);
  // Ten fields from the page plus the user id. A missing field keeps its member with the text
  // "(null)", and the level gets no default of "1" here, unlike in a role report.
  EXPECT_EQ(order.count(), 11u);
  for (const auto& [key, value] : order.entries()) {
    if (key != "super_user_id") {
      EXPECT_EQ(value, os::Value("(null)")) << key;
    }
  }
}

TEST_F(ViewControllerTest, PayBeforeAnyChannelLoginStopsAfterTheLevel) {
  post("pay", os::Value::dict({{"good_id", "g1"}, {"money", "6"}}));
  os::testing::runUntilIdle();
  ASSERT_EQ(host->texts.size(), 1u);
  // The members are filled in a fixed order and filling ends at the missing user id, which comes
  // right after the level. That is why "money" is absent although the page sent "6", while the
  // missing fields before the stop read "(null)".
  EXPECT_EQ(parseJSON(host->texts[0]), os::Value::dict({{"good_id", "g1"},
                                                        {"good_name", "(null)"},
                                                        {"game_order_sn", "(null)"},
                                                        {"role_level", "(null)"}}));
}

TEST_F(ViewControllerTest, AnswersThePageForEveryCoreCall) {
  // The user id is given as a number to show that the host keeps and sends it as text. "auth" and
  // "birthday" are not passed on to the page.
  host->zelt_LightGetChannelLoginCallBack(os::Value::dict(
      {{"super_user_id", 100001}, {"token", "tok123"}, {"auth", "1"}, {"birthday", "x"}}));
  host->getUpdateRoleCallBack(os::Value::dict({{"code", "200"}}));
  host->getPaySuccessCallBack(os::Value::dict({{"order_id", "ZELT1"}, {"cpOrder", "cp-1"}}));
  host->getPayFailCallBack(os::Value::dict({{"order_id", "ZELT1"}, {"cpOrder", "cp-1"}}));
  host->rechargeCallBack("{}");
  // This callback answers the page with nothing: seven calls are made here and six answers are
  // expected below. It stands in the middle so that a stray answer would shift the list.
  host->canEnterListenCallBack("1");
  host->getPayFailCallBack(os::Value::dict());
  EXPECT_EQ(host->super_user_id, os::Value("100001"));
  EXPECT_EQ(host->serviceToken, os::Value("tok123"));

  std::vector<os::Value> got = replies();
  // Answers arrive in the order of the calls. The record's "order_id" fills both "order_id" and
  // "channel_order", and its "cpOrder" becomes "cp_order". An empty record still yields a full
  // "payNotify" with "(null)" texts, so the page always hears of a failed payment.
  std::vector<os::Value> want = {
      os::Value::dict(
          {{"action", "loginNotify"},
           {"data", os::Value::dict({{"super_user_id", "100001"}, {"token", "tok123"}})}}),
      os::Value::dict({{"action", "uploadGameRoleInfo"}, {"data", ""}}),
      os::Value::dict({{"action", "payNotify"},
                       {"data", os::Value::dict({{"status", "1"},
                                                 {"order_id", "ZELT1"},
                                                 {"channel_order", "ZELT1"},
                                                 {"cp_order", "cp-1"}})}}),
      os::Value::dict({{"action", "payNotify"},
                       {"data", os::Value::dict({{"status", "2"},
                                                 {"order_id", "ZELT1"},
                                                 {"channel_order", "ZELT1"},
                                                 {"cp_order", "cp-1"}})}}),
      os::Value::dict({{"action", "goPay"}}),
      os::Value::dict({{"action", "payNotify"},
                       {"data", os::Value::dict({{"status", "2"},
                                                 {"order_id", "(null)"},
                                                 {"channel_order", "(null)"},
                                                 {"cp_order", "(null)"}})}}),
  };
  EXPECT_EQ(got, want);
}

TEST_F(ViewControllerTest, RepliesAreEvaluatedOnALaterTurn) {
  host->getUpdateRoleCallBack(os::Value());
  // Nothing may be evaluated within the callback itself; the script appears once the main queue
  // has run.
  EXPECT_TRUE(host->wkWebView->page().evaluatedScripts().empty());
  os::testing::runUntilIdle();
  // Compares the raw script and not the decoded value. This pins the compact JSON, "action" before
  // "data", and the escaping of every double quote.
  EXPECT_EQ(
      host->wkWebView->page().evaluatedScripts(),
      std::vector<std::string>{
          "CallbackFromIOS('{\\\"action\\\":\\\"uploadGameRoleInfo\\\",\\\"data\\\":\\\"\\\"}')"});
}

// callbackScript is static and needs no host, so this test runs without the fixture.
TEST(ViewControllerScript, ReplyTextIsEscapedAsASingleQuotedLiteral) {
  struct Case {
    std::string text, script;
  };
  // A bare quote, line break, U+2028 or U+2029 could end or break the literal, and a backslash
  // would alter the character after it. Of the script tags only the closing ones change, because
  // "</" is what gets escaped. The explicit length 5 keeps the NUL byte and the x after it. In the
  // last case the quote after the stray lead byte must still be escaped and not be swallowed with
  // it.
  const std::vector<Case> cases = {
      {"{}", "CallbackFromIOS('{}')"},
      {"it's", "CallbackFromIOS('it\\'s')"},
      {"a\\b", "CallbackFromIOS('a\\\\b')"},
      {"line\nbreak\r", "CallbackFromIOS('line\\nbreak\\r')"},
      {"\xE2\x80\xA8 \xE2\x80\xA9", "CallbackFromIOS('\\u2028 \\u2029')"},
      {"</script><script>x()</script>", "CallbackFromIOS('<\\/script><script>x()<\\/script>')"},
      {"\"q\"", "CallbackFromIOS('\\\"q\\\"')"},
      {std::string("nul\0x", 5), "CallbackFromIOS('nul\\x00x')"},
      {"中文", "CallbackFromIOS('中文')"},
      // Not UTF-8 (a script engine would drop the whole script): every byte
      // of an ill-formed sequence is U+FFFD, a lone surrogate's three bytes too.
      {"a\xED\xA0\x80z", "CallbackFromIOS('a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz')"},
      {"\xC3'\xFF", "CallbackFromIOS('\xEF\xBF\xBD\\'\xEF\xBF\xBD')"},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewController::callbackScript(c.text), c.script);
}

TEST_F(ViewControllerTest, LogoutAnswersAndLoadsTheStartPageAgain) {
  os::testing::HttpServer server;
  server.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, "<html><title>game</title></html>", "text/html");
  });
  ASSERT_TRUE(server.start());
  // Set before the logout, because the logout itself starts the load and takes the address
  // configured at that moment.
  GameStartPageConfig::sharedInstance().setGameStartPageURL(server.url("/index.html"));
  host->logOutCallBack("success");
  EXPECT_TRUE(host->isSpinning());
  // Collects the answer while the start page is still being fetched; "clientlogout" does not wait
  // for the new page.
  std::vector<os::Value> got = replies();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], os::Value::dict({{"action", "clientlogout"}, {"data", ""}}));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !host->isSpinning(); }));
  EXPECT_EQ(host->wkWebView->title(), "game");
  // One logout causes one load, with no further request from a retry.
  EXPECT_EQ(server.requestsTo("/index.html").size(), 1u);
}

TEST_F(ViewControllerTest, FailedLoadsAreRetriedAfterAGrowingPause) {
  // A port nobody listens on.
  os::testing::ClosedPort closed;
  std::string address = closed.url("/index.html");
  GameStartPageConfig::sharedInstance().setGameStartPageURL(address);

  os::testing::LogCapture log;
  // Counts failed loads by their log lines, since the host offers no counter. The capture must
  // exist before the load is started.
  auto failures = [&] {
    std::size_t n = 0;
    for (const auto& line : log.lines()) {
      if (line.find("didFailProvisionalNavigation") != std::string::npos) ++n;
    }
    return n;
  };
  ASSERT_TRUE(host->loadFailureLabel());
  EXPECT_TRUE(host->loadFailureLabel()->isHidden());
  host->loadGameStartPage();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return failures() == 1; }));
  // The player is told why the screen waits.
  EXPECT_FALSE(host->loadFailureLabel()->isHidden());
  EXPECT_EQ(host->loadFailureLabel()->text(), "页面加载失败，正在重新加载…");
  EXPECT_EQ(host->loadFailureLabel()->superview(), host->view());
  std::vector<double> pauses;
  // On entering round i there have been i failures. For i = 1 the pause is 1 s: after 0.99 s the
  // count must still be 1, and after the last 0.01 s the reload starts, fails and makes it 2.
  for (std::size_t i = 1; i <= 7; ++i) {
    double pause = host->pendingReloadPause();
    pauses.push_back(pause);
    // Nothing is loaded again before the pause is over.
    os::testing::advance(pause - 0.01);
    // Advancing the clock does not finish a real connection attempt. Waiting for open loads to end
    // makes sure that a reload started too early would already be counted.
    ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
    EXPECT_EQ(failures(), i) << i;
    os::testing::advance(0.01);
    ASSERT_TRUE(os::testing::runMainUntil([&] { return failures() == i + 1; })) << i;
  }
  // Each failure doubles the pause until the cap: after 16 s the next would be 32 s, which is cut
  // to 30 s and stays there.
  EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8, 16, 30, 30}));
  EXPECT_TRUE(host->isSpinning());
  EXPECT_FALSE(host->loadFailureLabel()->isHidden());

  // The start page comes back: the next reload shows it and the text goes.
  os::testing::HttpServer up;
  up.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, "<html><title>game</title></html>", "text/html");
  });
  ASSERT_TRUE(up.start());
  // The waiting reload was scheduled while the old address was set. It succeeds because the
  // address is read when the reload runs and not when the load failed.
  GameStartPageConfig::sharedInstance().setGameStartPageURL(up.url("/index.html"));
  os::testing::advance(host->pendingReloadPause());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !host->isSpinning(); }));
  EXPECT_TRUE(host->loadFailureLabel()->isHidden());
}

// A navigation the running game page starts itself and that fails (a host
// that is down, an address refused) leaves the game as it was: the start
// page is not loaded over it. The start page's own failure still is retried.
TEST_F(ViewControllerTest, ThePagesOwnFailedNavigationLeavesTheGameRunning) {
  os::testing::HttpServer up;
  up.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, "<html><title>game</title></html>", "text/html");
  });
  ASSERT_TRUE(up.start());
  GameStartPageConfig::sharedInstance().setGameStartPageURL(up.url("/index.html"));
  host->loadGameStartPage();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !host->isSpinning(); }));
  ASSERT_EQ(host->wkWebView->title(), "game");

  os::testing::ClosedPort closed;
  os::testing::LogCapture log;
  // Starts the navigation from the page's side, so it is not the one the host remembers as its own
  // load of the start page. That difference decides whether a failure brings the start page back.
  ASSERT_TRUE(host->wkWebView->page().navigate(closed.url("/elsewhere.html"),
                                               os::web::NavigationType::Other));
  // The checks below expect that nothing happens, so they would pass too early if the failure had
  // not been reported yet.
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return log.contains("didFailProvisionalNavigation"); }));
  EXPECT_EQ(host->pendingReloadPause(), 0);
  EXPECT_TRUE(host->loadFailureLabel()->isHidden());
  // Passes the longest pause there is, so a reload that was scheduled in spite of the checks above
  // would run now and add a second request.
  os::testing::advance(ViewController::kReloadLongestPause);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(up.requestsTo("/index.html").size(), 1u);
  EXPECT_EQ(host->wkWebView->title(), "game");

  // The host's own load of the start page that fails is retried.
  GameStartPageConfig::sharedInstance().setGameStartPageURL(closed.url("/index.html"));
  // The same game is on screen and the same port is closed, but this load is the host's own, so
  // its failure schedules a reload.
  host->loadGameStartPage();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return host->pendingReloadPause() > 0; }));
  EXPECT_FALSE(host->loadFailureLabel()->isHidden());
}

// A navigation that fails after its document was shown (the engine's empty
// document in place of a redirect it refused, a document cut off) left no
// game where the game was: the start page comes back. One that only ran out
// of time, or was stopped, leaves its page running.
TEST_F(ViewControllerTest, ANavigationFailedAfterItsCommitBringsTheStartPageBack) {
  struct Case {
    long code;
    bool reloads;
  };
  for (Case c :
       {Case{os::net::kURLErrorUnsupportedURL, true},
        Case{os::net::kURLErrorNetworkConnectionLost, true},
        Case{os::net::kURLErrorTimedOut, false}, Case{os::net::kURLErrorCancelled, false}}) {
    SCOPED_TRACE(c.code);
    host->loadGameStartPage();  // no reload waits
    ASSERT_EQ(host->pendingReloadPause(), 0);
    // The delegate method is called directly and without a navigation object, so the verdict rests
    // on the error code. An unsupported address or a lost connection brings the start page back; a
    // timeout or a cancelled load does not.
    host->webView_didFailNavigation(host->wkWebView, nullptr,
                                    os::net::makeURLError(c.code, nullptr));
    EXPECT_EQ(host->pendingReloadPause() > 0, c.reloads);
    // Ends the load begun at the top of this round, so that it cannot finish or fail during the
    // next one.
    host->wkWebView->stopLoading();
  }
}

TEST_F(ViewControllerTest, CoverFadesFromTwoSecondsAndIsGoneAtTwoAndAHalf) {
  // The test keeps its own reference, because the host lets go of the cover once it is removed and
  // the superview is still checked after that.
  auto cover = host->coverImageView();
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->superview(), host->view());
  EXPECT_EQ(host->view()->subviews().back(), cover);  // on top
  os::testing::advance(1.99);
  EXPECT_EQ(cover->alpha(), 1.0);
  os::testing::advance(0.02);
  // An animated property takes its final value as soon as the animation starts. An alpha of 0 at
  // 2.01 s therefore means that the fade has begun, and the superview shows that it has not ended.
  EXPECT_EQ(cover->alpha(), 0.0);  // animating towards 0
  EXPECT_TRUE(cover->superview());
  EXPECT_EQ(host->view()->alpha(), 1.0);
  // Brings the total to 1.99 + 0.02 + 0.49 = 2.5 s, the delay of 2.0 s plus the fade of 0.5 s.
  os::testing::advance(0.49);
  EXPECT_FALSE(cover->superview());
  EXPECT_FALSE(host->coverImageView());
}

TEST_F(ViewControllerTest, StartUpBuildsTheScreen) {
  auto web = host->wkWebView;
  EXPECT_EQ(web->superview(), host->view());
  auto configuration = web->configuration();
  // The full list is compared, so registering a further handler name makes this fail.
  EXPECT_EQ(configuration->userContentController()->scriptMessageHandlerNames(),
            std::vector<std::string>{"eventComplete"});
  EXPECT_EQ(configuration->defaultWebpagePreferences()->preferredContentMode(),
            os::web::ContentMode::Mobile);
  EXPECT_FALSE(web->scrollView()->isScrollEnabled());
  EXPECT_EQ(web->scrollView()->contentInsetAdjustmentBehavior(),
            os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  // The host has several base classes, and each may sit at its own address within the object. The
  // casts pick the matching base, so that like pointers are compared.
  EXPECT_EQ(web->navigationDelegate().get(), static_cast<os::web::NavigationDelegate*>(host.get()));
  EXPECT_EQ(web->UIDelegate().get(), static_cast<os::web::UIDelegate*>(host.get()));

  auto spinner = host->activityIndicator;
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->superview(), host->view());
  EXPECT_EQ(spinner->activityIndicatorViewStyle(), os::ui::ActivityIndicatorViewStyle::Gray);
  EXPECT_EQ(spinner->frame().size, (os::ui::Size{100, 100}));
  // Centred on the root view as it was when loaded: the main screen's bounds
  // (the test's window is landscape and resizes the view afterwards).
  const auto screen = os::ui::Screen::mainScreen().bounds();
  EXPECT_EQ(spinner->center(), (os::ui::Point{screen.size.width / 2, screen.size.height / 2}));
  EXPECT_EQ(spinner->color(), os::graphics::Color::colorWithWhite(0, 1));
  EXPECT_TRUE(spinner->isAnimating());

  auto cover = host->coverImageView();
  ASSERT_TRUE(cover);
  EXPECT_EQ(host->view()->subviews().back(), cover);
  EXPECT_EQ(cover->frame(), os::ui::Screen::mainScreen().bounds());
}

TEST_F(ViewControllerTest, WebViewFillsTheSafeArea) {
  // Forces a new layout pass after the window has given the view its size, since the web view's
  // frame is set during layout.
  host->view()->setNeedsLayout();
  host->view()->layoutIfNeeded();
  os::ui::EdgeInsets insets = host->view()->safeAreaInsets();
  os::ui::Rect bounds = host->view()->bounds();
  // The web view takes the bounds less the insets on all four sides. With insets of 44 left and
  // right, for example, a width of 812 would leave 724.
  EXPECT_EQ(host->wkWebView->frame(),
            os::ui::Rect(insets.left, insets.top, bounds.size.width - insets.left - insets.right,
                         bounds.size.height - insets.top - insets.bottom));
  EXPECT_TRUE(host->prefersStatusBarHidden());
}

TEST_F(ViewControllerTest, PanelsAskThePlayer) {
  auto& page = host->wkWebView->page();
  bool alerted = false;
  // The page's script waits until the completion handler is called, so the host must call it even
  // though it shows no alert.
  page.alert("hello", [&] { alerted = true; });
  EXPECT_TRUE(alerted);  // answered at once, nothing shown
  EXPECT_FALSE(os::ui::presentedViewController(*host));

  for (bool accept : {false, true}) {
    // The first round refuses and the second accepts. The spinner still runs before the first
    // confirm, which stops it, and nothing starts it again before the second.
    EXPECT_EQ(host->isSpinning(), !accept);  // running from the start until the first confirm
    std::optional<bool> confirmed;
    page.confirm("确定删除?", [&](bool answer) { confirmed = answer; });
    EXPECT_FALSE(host->isSpinning());
    os::testing::advance(1);
    auto alert =
        std::dynamic_pointer_cast<os::ui::AlertController>(os::ui::presentedViewController(*host));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "确定删除?");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "取消");
    EXPECT_EQ(alert->actions()[0]->style(), os::ui::AlertActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1]->title(), "确认");
    // Showing the panel gives no answer yet; the handler is called after the player has picked an
    // action.
    EXPECT_FALSE(confirmed);
    // Action 0 is the cancelling one and must give false, action 1 must give true. Swapping their
    // order would turn the page's answers round.
    EXPECT_TRUE(alert->pickAction(alert->actions()[accept ? 1 : 0]));
    os::testing::advance(1);
    EXPECT_EQ(confirmed, accept);
  }

  // The outer optional tells whether the handler was called, the inner one is the answer itself,
  // which may be none. One optional could not tell the two apart.
  std::optional<std::optional<std::string>> typed;
  page.prompt("名字", std::string("abc"), [&](std::optional<std::string> text) { typed = text; });
  EXPECT_FALSE(host->isSpinning());  // the spinner keeps its state
  os::testing::advance(1);
  auto alert =
      std::dynamic_pointer_cast<os::ui::AlertController>(os::ui::presentedViewController(*host));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "名字");
  EXPECT_EQ(alert->message(), "");
  ASSERT_EQ(alert->textFields().size(), 1u);
  EXPECT_EQ(alert->textFields()[0]->text(), "abc");
  // The prompt offers no way to cancel, so the page gets the text of the field back.
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->title(), "完成");
  alert->textFields()[0]->setText("xyz");
  EXPECT_TRUE(alert->pickAction(alert->actions()[0]));
  os::testing::advance(1);
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, std::optional<std::string>("xyz"));
}

// The page's own texts in confirm() and prompt() reach the player's alert
// cut as any label's: the alert holds and shows no more than the cut. A
// default the player leaves as shown goes back to the page whole.
TEST_F(ViewControllerTest, PanelsShowThePagesTextsCut) {
  auto& page = host->wkWebView->page();
  for (const auto& odd : os::testing::hostileTextValues()) {
    if (!odd.value.isString()) continue;  // a page's panel always gives a text
    SCOPED_TRACE(odd.name);
    const std::string text = odd.value.str();

    std::optional<bool> confirmed;
    page.confirm(text, [&](bool answer) { confirmed = answer; });
    os::testing::advance(1);
    auto alert =
        std::dynamic_pointer_cast<os::ui::AlertController>(os::ui::presentedViewController(*host));
    ASSERT_TRUE(alert);
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so a failure does not print the odd text
    // into the test's output.
    EXPECT_TRUE(alert->message() == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(alert->view()), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(alert->view()),
              std::vector<std::string>());
    EXPECT_TRUE(alert->pickAction(alert->actions()[1]));
    os::testing::advance(1);
    EXPECT_EQ(confirmed, true);

    std::optional<std::optional<std::string>> typed;
    // The same text serves as the question and as the default, so one panel checks the cut in the
    // title and in the text field.
    page.prompt(text, text, [&](std::optional<std::string> answer) { typed = answer; });
    os::testing::advance(1);
    alert =
        std::dynamic_pointer_cast<os::ui::AlertController>(os::ui::presentedViewController(*host));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->title() == odd.shown);
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_TRUE(alert->textFields()[0]->text() == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(alert->view()), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(alert->view()),
              std::vector<std::string>());
    // The player confirms without touching the field, which holds only the cut text.
    EXPECT_TRUE(alert->pickAction(alert->actions()[0]));
    os::testing::advance(1);
    ASSERT_TRUE(typed);
    // The answer is the full default and not what the field showed. Reading the answer from the
    // field alone would hand the page a shortened text.
    EXPECT_TRUE(*typed == std::optional<std::string>(text));
  }
}

TEST_F(ViewControllerTest, DelayedLoginStartsOneSecondAfterTheLastCall) {
  host->login();
  os::testing::advance(0.6);
  host->login();  // collapsed with the first
  // The clock now stands at 1.59 s. The first call alone would have started the login at 1.0 s;
  // the second one moved it to 1.6 s, which the next step passes at 1.61 s.
  os::testing::advance(0.99);
  EXPECT_TRUE(host->calls.empty());
  os::testing::advance(0.02);
  EXPECT_EQ(host->calls, std::vector<std::string>{"login"});
  os::testing::advance(5);
  EXPECT_EQ(host->calls.size(), 1u);
}

TEST_F(ViewControllerTest, CurrentTimeIsTheClocksWholeUnixSeconds) {
  // The fraction is cut off and not rounded: .75 would round up to 1747713601. Adding 1.5 s gives
  // 1747713602.25, which reads 1747713602.
  os::testing::useManualClock(1747713600.75);
  EXPECT_EQ(ViewController::getCurrentTimes(), "1747713600");
  os::testing::advance(1.5);
  EXPECT_EQ(ViewController::getCurrentTimes(), "1747713602");
}

}  // namespace
