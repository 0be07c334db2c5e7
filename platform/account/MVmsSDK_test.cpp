/*
 * Drives the static facade with its collaborators replaced by doubles and checks both ends: what
 * the login window, floating button, cashier, payment bridge and platform server receive, and what
 * comes back to the caller's blocks. The doubles reach the facade through install calls, and the
 * source applications and the payment SDK's default are process-wide too, so a test sets them
 * before it calls the facade. Network outcomes arrive later and are waited for, while relays,
 * logout state and URL results are checked straight after the call. The last test installs a
 * facade double instead and shows that the collaborators stay untouched.
 */
#include "platform/account/MVmsSDK.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/URLCache.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/AccountTestSupport_test.h"
#include "platform/account/MVNewPayVCInterface.h"
#include "platform/account/MVPayPlugInterface.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/account/testing/MVNewPayVCRecorder.h"
#include "platform/account/testing/MVmsSDKRecorder.h"

namespace {

using os::Value;

// The login window, floating button, server, file environment and session store used below come
// from the base fixture; the cashier, payment bridge and facade double are created by the tests
// that need them.
class MVmsSDKTest : public AccountTest {
 protected:
  os::ui::Application& app() { return os::ui::Application::sharedInstance(); }
};

// --- relays -------------------------------------------------------------------------------

TEST_F(MVmsSDKTest, LoginFailedRelaySwapsTheOrderAndReadsTheCodesLeadingDigits) {
  // The code is given in the form the login window may relay it, as text, number, nil or null;
  // expected is the integer the caller's block must see.
  struct Case {
    Value code;
    long expected;
  };
  // Reading skips leading white space, takes one optional sign, then stops at the first character
  // that is no digit: " -9" gives -9 and "12ab" gives 12. "abc", an empty text, nil and null have
  // no digits to read and give 0. A fractional number loses its fraction, so 3.9 becomes 3.
  const std::vector<Case> cases = {
      {Value("501"), 501}, {Value("-8"), -8}, {Value("abc"), 0},  {Value(" -9"), -9},
      {Value("12ab"), 12}, {Value("+7"), 7},  {Value(""), 0},     {Value(-9), -9},
      {Value(3.9), 3},     {Value(), 0},      {Value::null(), 0}, {Value("  42 "), 42},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a relay that never calls the block fails even on the rows whose
    // expected code is 0.
    long code = 12345;
    Value message;
    // The caller's block takes the code first, while the relay below is fed the message first; the
    // two values must cross over on the way.
    auto relay = MVmsSDK::loginFailedRelay([&](long k, const Value& m) {
      code = k;
      message = m;
    });
    relay(Value("服务器错误"), c.code);
    EXPECT_EQ(code, c.expected) << os::describe(c.code);
    EXPECT_EQ(message, Value("服务器错误"));
  }
  // An empty caller block is not called.
  MVmsSDK::loginFailedRelay(nullptr)(Value("m"), Value("1"));
}

// Each relay overwrites got, so every comparison has to follow its own call before the next relay
// runs.
TEST_F(MVmsSDKTest, SuccessAndPayRelaysKeepTheOrder) {
  Value got;
  MVmsSDK::loginSuccessRelay([&](const Value& t, const Value& u, const Value& s, const Value& r) {
    got = Value::array({t, u, s, r});
  })("1700000000", "sub01", "sign", "1");
  EXPECT_EQ(got, Value::array({"1700000000", "sub01", "sign", "1"}));
  MVmsSDK::paySuccessRelay([&](const Value& m, const Value& money) {
    got = Value::array({m, money});
  })("成功", "6");
  EXPECT_EQ(got, Value::array({"成功", "6"}));
  // Only the failed payment changes a value: the text "-3x" reaches the block as the number -3.
  // Message and money pass through as they are, and the code keeps its place in the middle.
  MVmsSDK::payFailedRelay([&](const Value& m, long code, const Value& money) {
    got = Value::array({m, Value(static_cast<std::int64_t>(code)), money});
  })("失败", "-3x", "6");
  EXPECT_EQ(got, Value::array({"失败", Value(-3), "6"}));
}

// Plays one login window through failures, a later logout and a success, all over the relays
// recorded at a single opening. The failed block therefore has to stay callable after its first
// use.
TEST_F(MVmsSDKTest, LoginOpensTheWindowWithRelaysAroundTheCallersBlocks) {
  Value success;
  long code = 0;
  Value message;
  MVmsSDK::loadLoginViewResultSuccess(
      [&](const Value& t, const Value& u, const Value& s, const Value& r) {
        success = Value::array({t, u, s, r});
      },
      [&](long k, const Value& m) {
        code = k;
        message = m;
      });
  // The facade must open the window exactly once; the calls on window_ below run the relays that
  // this opening recorded.
  ASSERT_EQ(window_->openings().size(), 1u);
  ASSERT_TRUE(window_->fail("密码错误", "0"));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(window_->fail("注册失败", "-8"));
  EXPECT_EQ(code, -8);
  EXPECT_EQ(message, Value("注册失败"));
  // The window hands the failed relay to the floating button; the user
  // centre's logout comes back through it.
  button_->setFailedBlock(window_->openings()[0].failed);
  // With the timer running, the later check that it has stopped shows that the user centre's
  // logout ended it.
  button_->startTimer();
  ASSERT_TRUE(button_->logoutFromUserCenter());
  EXPECT_EQ(code, -9);
  EXPECT_EQ(message, Value("注销"));
  EXPECT_FALSE(button_->timerRunning());
  // The success relay still works after two failures and a logout, because neither relay uses up
  // the other.
  ASSERT_TRUE(window_->succeed("1700000000", "sub01", "sign", "1"));
  EXPECT_EQ(success, Value::array({"1700000000", "sub01", "sign", "1"}));

  // Without an installed window: one log line, no relay.
  MVLoginVCInterface::install(nullptr);
  // The capture starts after the window is removed and is compared with a list of exactly one
  // line, so a second log line from the same call would fail the test.
  os::testing::LogCapture log;
  // Both blocks set the same flag: with no window to show, the caller hears neither success nor
  // failure.
  bool called = false;
  MVmsSDK::loadLoginViewResultSuccess(
      [&](const Value&, const Value&, const Value&, const Value&) { called = true; },
      [&](long, const Value&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(log.lines(), std::vector<std::string>{MVLoginVCInterface::kNotInstalledLog});
}

// --- role report ----------------------------------------------------------------------------

TEST_F(MVmsSDKTest, RoleReportAnswersTwoAtOnceForAnEmptyFieldElseTheServersVerdict) {
  server_.addAccount(account("player01", "pw"));
  store().setUserName("player01");
  // One report and its outcome. A nil reply leaves the server's own answer in place, which accepts
  // the role.
  struct Case {
    const char* name;
    std::array<std::string, 6> role;  // id, name, level, zone id, zone name, attach
    Value reply;                      // nil: the stand-in's own answer
    long expected;
  };
  // Role id, level and zone name each give 2 when empty, whereas an empty attach is still sent and
  // accepted. The last row answers with a status under "z" only, and that does not count as
  // acceptance.
  const std::vector<Case> cases = {
      {"empty zone name", {"r1", "n", "1", "z1", "", "x"}, Value(), 2},
      {"empty role id", {"", "n", "1", "z1", "zone", ""}, Value(), 2},
      {"empty level", {"r1", "n", "", "z1", "zone", ""}, Value(), 2},
      {"empty attach is sent", {"r1", "n", "1", "z1", "zone", ""}, Value(), 1},
      {"refused", {"r1", "n", "1", "z1", "zone", ""}, Value::dict({{"code", 0}, {"msg", "x"}}), 0},
      {"status under z", {"r1", "n", "1", "z1", "zone", ""}, Value::dict({{"z", 1}}), 0},
  };
  // Running total of requests the server should have seen. The three rows expecting 2 add nothing
  // and the other three add one each, so it ends at 3.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    // Clears the reply scripted for an earlier row, which would otherwise answer this one too.
    server_.resetScripts();
    if (!c.reply.isNil()) server_.reply(PlatformAPIServer::route("User/setRole"), c.reply);
    // The outcomes are 0, 1 and 2, so -1 can only mean that the block has not been called yet.
    long result = -1;
    const auto& r = c.role;
    MVmsSDK::SetUserInfoDataWithRoleId(r[0], r[1], r[2], r[3], r[4], r[5],
                                       [&](long k) { result = k; });
    if (c.expected == 2) {
      // There is no wait here: the block must have run before the facade returned.
      EXPECT_EQ(result, 2) << c.name << ": at once";
    } else {
      ++sent;
      // The block writes to result by reference, so waiting here also keeps that local alive until
      // the answer has come in.
      ASSERT_TRUE(waitFor([&] { return result != -1; })) << c.name;
      EXPECT_EQ(result, c.expected) << c.name;
    }
    // Checked for the rows answered at once as well, which proves that an empty required text
    // stops the request and does not merely change its outcome.
    EXPECT_EQ(server_.apiRequestCount("User/setRole"), sent) << c.name;
  }
  // No answer: 0.
  refuseConnections("User/setRole");
  // A connection that fails gives the same 0 as a refusal, so the caller cannot tell the two apart
  // by the code.
  long result = -1;
  MVmsSDK::SetUserInfoDataWithRoleId("r1", "n", "1", "z1", "zone", "", [&](long k) { result = k; });
  ASSERT_TRUE(waitFor([&] { return result != -1; }));
  EXPECT_EQ(result, 0);
}

// --- logout ----------------------------------------------------------------------------------

TEST_F(MVmsSDKTest, LogoutHidesTheButtonCancelsTheTimerAndSetsStateTwoAtOnce) {
  store().setUserName("player02");
  store().setLoginStyle(1);
  button_->show();
  button_->startTimer();
  // Holding the reply separates what the logout does at once from what only the answer does; the
  // checks up to the release see the first part alone.
  server_.hold("login/logout");
  MVmsSDK::LoginOut();
  EXPECT_EQ(store().loginStyle(), 2u) << "before any answer";
  EXPECT_FALSE(button_->isVisible());
  EXPECT_FALSE(button_->hasTimer());
  // The first two entries are the test's own calls. The facade adds hide and then cancelTimer, in
  // that order.
  EXPECT_EQ(button_->calls(),
            (std::vector<std::string>{"show", "startTimer", "hide", "cancelTimer"}));
  // The request leaves after LoginOut has returned, so its count has to be waited for before its
  // parameters are read.
  ASSERT_TRUE(waitFor([&] { return server_.apiRequestCount("login/logout") == 1; }));
  EXPECT_EQ(server_.apiRequestsTo("login/logout")[0].parameters["z"], Value("player02"));
  EXPECT_EQ(store().userName(), Value("player02")) << "cleared only by the answer";
  server_.release("login/logout");
  // The answer leaves an empty text as the user name, not nil.
  ASSERT_TRUE(waitFor([&] { return store().userName() == Value(""); }));

  // A failed request leaves state 2; without a timer nothing is cancelled;
  // a timer the stop reply cancelled is cancelled again without harm.
  store().setUserName("player03");
  // The first logout left the state at 2, so it goes back to 1 here; otherwise the next check
  // would pass without the facade doing anything.
  store().setLoginStyle(1);
  refuseConnections("login/logout");
  MVmsSDK::LoginOut();
  EXPECT_EQ(store().loginStyle(), 2u);
  // With no timer present the last button call stays hide, so cancelTimer was not called.
  EXPECT_EQ(button_->calls().back(), "hide");
  button_->startTimer();
  // The timer is stopped but still held by the button. The facade goes by whether a timer exists,
  // not whether it runs, and so cancels it again.
  button_->stopTimerKeepingIt();
  MVmsSDK::LoginOut();
  EXPECT_EQ(button_->calls().back(), "cancelTimer");
  // One answered logout and two refused ones make three requests. Waiting for them keeps the later
  // two from running on past the end of the test.
  ASSERT_TRUE(waitFor([&] { return server_.apiRequestCount("login/logout") >= 3; }));
}

// A missing button must not cut the logout short: hiding and the timer step each log their own
// line, in that order, and the state still becomes 2.
TEST_F(MVmsSDKTest, WithoutAButtonEveryButtonCallLogsOneLine) {
  ROZHelperBtnInterface::install(nullptr);
  os::testing::LogCapture log;
  refuseConnections("login/logout");
  MVmsSDK::LoginOut();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ROZHelperBtn: no floating button installed, hide ignored",
                             "ROZHelperBtn: no floating button installed, timer ignored"}));
  EXPECT_EQ(store().loginStyle(), 2u);
}

// --- incoming URLs -----------------------------------------------------------------------------

// The payment bridge's side of the seam: every result the facade delivers.
class RecordingBridge : public MVPayPlugInterface {
 public:
  // Results are kept in order of delivery, so the size of the list tells how many times the facade
  // handed one over.
  void setVedizeResultDic(const Value& result) override { results.push_back(result); }
  std::vector<Value> results;
};

TEST_F(MVmsSDKTest, IncomingURLs) {
  // Makes "box" one of the platform's own applications, so quick-login pairs sent in its name are
  // taken. No wallet is named here.
  MVSourceApplications::configureWithArguments({"--platform-app-bundle-ids=box"});
  auto bridge = std::make_shared<RecordingBridge>();
  MVPayPlugInterface::install(bridge);
  // A wallet payment is under way in the payment SDK, so it acts on the
  // wallet's return URL and calls the standby block with the result.
  os::foundation::UserDefaults::standardUserDefaults()->setObject(Value("pay"), "zid_type");
  VedizeSDK::resetDefaultServiceForTesting();
  int quickLogins = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      MVmsSDK::kQuickLoginNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { ++quickLogins; });
  // {"memo":{"ResultStatus":"9000","memo":"ok"}}, escaped.
  const std::string paid =
      "%7B%22memo%22%3A%7B%22ResultStatus%22%3A%229000%22%2C%22memo%22%3A%22ok%22%7D%7D";
  // One URL and its effects: handled is the facade's return value, handedToPayment tells whether
  // the bridge gets a result, and the last two are the stored pair afterwards.
  struct Case {
    std::string url;
    bool handled;
    bool handedToPayment;
    Value userName;  // after the URL (before each case: "kept", "keptpw")
    Value passWord;
  };
  // The scheme must match exactly, so another game id or lower-case letters are refused. In a
  // marker host split at "&", the name is the second piece and the password the last:
  // "MER_QUICK&quick02&x&qpw2" stores quick02 and qpw2. With "MER_QUICK&only" both are the same
  // piece, and a bare "MER_QUICK" has no pair to store.
  const std::vector<Case> cases = {
      {"CkplwhSnkKklHekyvg10087://safepay/?" + paid, false, false, "kept", "keptpw"},
      {"other://MER_QUICK&u&p", false, false, "kept", "keptpw"},
      {"ckplwhsnkkklhekyvg10086://safepay/?" + paid, false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://safepay/?" + paid, true, true, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK", false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&quick01&qpw", true, false, "quick01", "qpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&quick02&x&qpw2", true, false, "quick02", "qpw2"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&only", true, false, "only", "only"},
      // Escapes are read; bytes that are no UTF-8 text leave the pair alone.
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&%E5%BC%A0&pw", true, false, "张", "pw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&Ma%e0QUMK", false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&name&p%ff", false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&pl%00x&pw", false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://MER_QUICK&name&p%0Aw", false, false, "kept", "keptpw"},
      {"CkplwhSnkKklHekyvg10086://elsewhere&a&b", false, false, "kept", "keptpw"},
  };
  // Both totals run across the rows, so an unexpected post or delivery shows up at the row that
  // caused it.
  int expectedPosts = 0;
  std::size_t expectedHanded = 0;
  int form = 0;
  for (const auto& c : cases) {
    store().setUserName("kept");
    store().setPassWord("keptpw");
    auto url = os::URL::parse(c.url);
    // The callback form rotates with the row number, rows that fail to parse included. The payment
    // row has index 3 and so uses the options form, which names no sender here. One row added
    // above it would move it to the form naming "box", and a payment return from that sender is
    // ignored.
    const int formUsed = form++ % 3;
    if (!url) {
      // The URL parser refuses a host with control bytes before the facade.
      EXPECT_FALSE(c.handled) << c.url;
      continue;
    }
    bool handled = false;
    switch (formUsed) {
      case 0:
        handled = MVmsSDK::application_openURL_options(app(), url, Value());
        break;
      case 1:
        handled =
            MVmsSDK::application_openURL_sourceApplication_annotation(app(), url, "box", Value());
        break;
      default:
        handled = MVmsSDK::application_handleOpenURL(app(), url);
    }
    EXPECT_EQ(handled, c.handled) << c.url;
    if (c.handedToPayment) ++expectedHanded;
    // A handled URL that is not a payment return is a quick-login pair, and each of those posts
    // one notification.
    if (c.handled && !c.handedToPayment) ++expectedPosts;
    EXPECT_EQ(bridge->results.size(), expectedHanded) << c.url;
    EXPECT_EQ(quickLogins, expectedPosts) << c.url;
    EXPECT_EQ(store().userName(), c.userName) << c.url;
    EXPECT_EQ(store().passWord(), c.passWord) << c.url;
  }
  ASSERT_EQ(bridge->results.size(), 1u);
  // The wallet writes "ResultStatus" in its URL, but the delivered dictionary has the key
  // "resultStatus" with a small first letter.
  EXPECT_EQ(bridge->results[0]["resultStatus"], Value("9000"));
  EXPECT_EQ(bridge->results[0]["memo"], Value("ok"));

  // With no payment under way the payment SDK keeps the URL to itself; the
  // facade still takes it as its own.
  os::foundation::UserDefaults::standardUserDefaults()->setObject(Value("auth"), "zid_type");
  // True means that scheme, host and sender were accepted, not that a payment was completed. The
  // changed default takes effect without another reset of the payment service.
  EXPECT_TRUE(MVmsSDK::application_handleOpenURL(
      app(), os::URL::parse("CkplwhSnkKklHekyvg10086://safepay/?" + paid)));
  EXPECT_EQ(bridge->results.size(), 1u);

  // Without a bridge the result is only logged.
  MVPayPlugInterface::install(nullptr);
  os::foundation::UserDefaults::standardUserDefaults()->setObject(Value("pay"), "zid_type");
  {
    // The capture begins after the bridge has been removed and the default set, so the expected
    // line is the only one from this return.
    os::testing::LogCapture log;
    EXPECT_TRUE(MVmsSDK::application_handleOpenURL(
        app(), os::URL::parse("CkplwhSnkKklHekyvg10086://safepay/?" + paid)));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "MVPayPlug: no payment bridge installed, setVedizeResultDic ignored"});
  }
  VedizeSDK::resetDefaultServiceForTesting();
}

// The application's delegate as the game host's chain ends: each URL
// callback reaches the facade.
class ForwardingDelegate : public os::ui::ApplicationDelegate {
 public:
  // The overrides pass their arguments on unchanged, the sender included, and the facade's answer
  // becomes a set optional even when it is false.
  std::optional<bool> application_openURL_options(os::ui::Application& app, const os::URLPtr& url,
                                                  const Value& options) override {
    return MVmsSDK::application_openURL_options(app, url, options);
  }
  std::optional<bool> application_openURL_sourceApplication_annotation(
      os::ui::Application& app, const os::URLPtr& url, const std::string& source,
      const Value& annotation) override {
    return MVmsSDK::application_openURL_sourceApplication_annotation(app, url, source, annotation);
  }
  std::optional<bool> application_handleOpenURL(os::ui::Application& app,
                                                const os::URLPtr& url) override {
    return MVmsSDK::application_handleOpenURL(app, url);
  }
};

// Another application of the device that opens this one with a URL; the
// system names it by its bundle identifier ("" : named as nobody).
struct SenderApp {
  std::string bundleID;
  // Runs the queue until idle before returning, so the delegate's callback and its effects are
  // complete when the caller checks them.
  void open(const std::string& url) const {
    os::ui::Application::sharedInstance().openURLFromApplication(os::URL::parse(url), bundleID);
    os::testing::runUntilIdle();
  }
};

TEST_F(MVmsSDKTest, ReturnsAndQuickLoginPairsAreTakenOnlyFromTheirOwnSenders) {
  // Covers both argument spellings: name and value as two items, and name=value in one. The
  // platform list holds two identifiers parted by a comma.
  MVSourceApplications::configureWithArguments(
      {"--wallet-app-bundle-id", "com.vedize.wallet",
       "--platform-app-bundle-ids=com.platform.box,com.platform.box2"});
  auto bridge = std::make_shared<RecordingBridge>();
  MVPayPlugInterface::install(bridge);
  VedizeSDK::resetDefaultServiceForTesting();
  // The URLs below are opened through the application, so without this delegate they would not
  // reach the facade.
  app().setDelegate(std::make_shared<ForwardingDelegate>());
  int quickLogins = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      MVmsSDK::kQuickLoginNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { ++quickLogins; });

  // {"memo":{"ResultStatus":"9000"}}, escaped: a forger's "paid".
  const std::string paid =
      "CkplwhSnkKklHekyvg10086://safepay/?%7B%22memo%22%3A%7B%22ResultStatus%22%3A%229000%22%7D%7D";
  const std::string quick = "CkplwhSnkKklHekyvg10086://MER_QUICK&";
  // Exactly at the limit of 64 units, which is still accepted; the table adds one more character
  // to get the shortest refused text.
  const std::string longest(MVmsSDK::kLongestQuickLoginText, 'n');
  std::string cjk, cjkEscaped;  // 64 characters of one UTF-16 unit each
  // The escaped form is 576 bytes long and the text itself 192 bytes of UTF-8, yet it is accepted:
  // the limit counts UTF-16 units after the escapes are read.
  for (std::size_t i = 0; i < MVmsSDK::kLongestQuickLoginText; ++i) {
    cjk += "张";
    cjkEscaped += "%E5%BC%A0";
  }
  std::string emoji;  // 33 characters of two units each: 66 units
  // Counted as characters, 33 would pass the limit of 64; as surrogate pairs they make 66 units
  // and are refused.
  for (int i = 0; i < 33; ++i) emoji += "%F0%9F%98%80";
  // An empty sender means that the system names nobody. The logged fragment is looked for inside a
  // line and need not be the whole line.
  struct Case {
    const char* name;
    std::string sender;
    std::string url;
    bool handedToPayment;
    Value userName;  // after the URL (before each case: "kept", "keptpw")
    Value passWord;
    const char* logged;  // a fragment of the line logged, "" for none
  };
  // The two kinds of URL have separate senders: the wallet may not send a pair, and the platform's
  // applications may not send a payment return. Identifiers compare by exact case, so
  // "com.Vedize.wallet" is not the wallet. The fragments "longer than 64" spell the limit out and
  // must follow kLongestQuickLoginText if it changes.
  const std::vector<Case> cases = {
      {"wallet's return", "com.vedize.wallet", paid, true, "kept", "keptpw", ""},
      {"unnamed return", "", paid, true, "kept", "keptpw", ""},
      {"forged return", "com.example.forger", paid, false, "kept", "keptpw",
       "a payment return from com.example.forger ignored"},
      {"return from the box", "com.platform.box", paid, false, "kept", "keptpw",
       "payment return from com.platform.box"},
      {"return from a wallet by another case", "com.Vedize.wallet", paid, false, "kept", "keptpw",
       "payment return"},
      {"pair from the box", "com.platform.box2", quick + "quick01&qpw1", false, "quick01", "qpw1",
       ""},
      {"unnamed pair", "", quick + "quick02&qpw2", false, "quick02", "qpw2", ""},
      {"pair from the wallet", "com.vedize.wallet", quick + "evil&evilpw", false, "kept", "keptpw",
       "quick-login pair from com.vedize.wallet ignored"},
      {"forged pair", "com.example.forger", quick + "evil&evilpw", false, "kept", "keptpw",
       "quick-login pair from com.example.forger"},
      {"longest name and password", "", quick + longest + "&" + longest, false, Value(longest),
       Value(longest), ""},
      {"name too long", "", quick + longest + "x&pw", false, "kept", "keptpw", "longer than 64"},
      {"password too long", "com.platform.box", quick + "name&" + longest + "x", false, "kept",
       "keptpw", "longer than 64"},
      {"64 Chinese characters", "", quick + cjkEscaped + "&pw", false, Value(cjk), "pw", ""},
      {"33 emoji are 66 units", "", quick + "name&" + emoji, false, "kept", "keptpw",
       "longer than 64"},
  };
  std::size_t handed = 0;
  int stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store().setUserName("kept");
    store().setPassWord("keptpw");
    // A wallet payment is under way, so the payment SDK acts on a return.
    os::foundation::UserDefaults::standardUserDefaults()->setObject(Value("pay"), "zid_type");
    // A new capture for each row, so a line logged for an earlier sender cannot satisfy this row's
    // fragment.
    os::testing::LogCapture log;
    SenderApp{c.sender}.open(c.url);
    if (c.handedToPayment) ++handed;
    // Counts from the store itself: the accepted names all differ from "kept", so a changed name
    // means a stored pair. The notification count must then equal this total, which ties each post
    // to a stored pair.
    if (store().userName() != Value("kept")) ++stored;
    EXPECT_EQ(bridge->results.size(), handed);
    EXPECT_EQ(store().userName(), c.userName);
    EXPECT_EQ(store().passWord(), c.passWord);
    EXPECT_EQ(quickLogins, stored);
    // An empty fragment skips this check; it does not demand that the row logs nothing.
    if (*c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.lines());
    }
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.find("evilpw"), std::string::npos) << "a refused password is never logged";
    }
  }
  // The two deliveries are the wallet's return and the unnamed one.
  ASSERT_EQ(bridge->results.size(), 2u);
  EXPECT_EQ(bridge->results[0]["resultStatus"], Value("9000"));

  // The older callback names its sender too; the oldest names none.
  store().setUserName("kept");
  // Called directly, without the delegate, to read the return value: a refused sender gives false,
  // while an accepted or unnamed one gives true. The last accepted pair, quick04, is what stays
  // stored.
  EXPECT_FALSE(MVmsSDK::application_openURL_sourceApplication_annotation(
      app(), os::URL::parse(quick + "evil&evilpw"), "com.example.forger", Value()));
  EXPECT_TRUE(MVmsSDK::application_openURL_sourceApplication_annotation(
      app(), os::URL::parse(quick + "quick03&pw"), "com.platform.box", Value()));
  EXPECT_TRUE(MVmsSDK::application_handleOpenURL(app(), os::URL::parse(quick + "quick04&pw")));
  EXPECT_EQ(store().userName(), Value("quick04"));

  // Nothing configured: no named sender is trusted.
  MVSourceApplications::resetForTesting();
  os::foundation::UserDefaults::standardUserDefaults()->setObject(Value("pay"), "zid_type");
  // Both senders were accepted earlier in this test. With the configuration gone they are ignored,
  // so the bridge still holds two results and the stored name is still quick04.
  SenderApp{"com.vedize.wallet"}.open(paid);
  SenderApp{"com.platform.box"}.open(quick + "quick05&pw");
  EXPECT_EQ(bridge->results.size(), 2u);
  EXPECT_EQ(store().userName(), Value("quick04"));

  // The delegate, the bridge and the payment service are process-wide and would otherwise carry
  // over into later tests.
  app().setDelegate(nullptr);
  MVPayPlugInterface::install(nullptr);
  VedizeSDK::resetDefaultServiceForTesting();
}

TEST_F(MVmsSDKTest, TheCashierOpensWithItsOwnArgumentOrderAndTheRelays) {
  auto cashier = std::make_shared<MVNewPayVCRecorder>();
  MVNewPayVCInterface::install(cashier);
  std::vector<Value> outcomes;
  // All six order arguments are strings, so the compiler cannot catch two of them swapped. Each
  // has a different value here, and the checks on the recorded opening show where each one went.
  MVmsSDK::loadToPayVCWithroleid(
      "role1", "6", "server1", "礼包", "60元礼包", "order-7",
      [&](const Value& message, const Value& money) {
        outcomes.push_back(Value::array({"success", message, money}));
      },
      [&](const Value& message, long code, const Value& money) {
        outcomes.push_back(Value::array({"failed", message, Value(code), money}));
      });
  ASSERT_EQ(cashier->openings().size(), 1u);
  const auto& opening = cashier->openings()[0];
  EXPECT_EQ(opening.roleid, "role1");
  EXPECT_EQ(opening.ServiceID, "server1");
  EXPECT_EQ(opening.vedIzeMoney, "6");
  EXPECT_EQ(opening.cpExtend, "order-7");
  EXPECT_EQ(opening.productName, "礼包");
  EXPECT_EQ(opening.productDesc, "60元礼包");
  // The failure's code text becomes a number on the way back.
  ASSERT_TRUE(cashier->fail("无法通知服务器", "3"));
  // Neither the failure nor the success call names an amount; the "6" in both outcomes is the
  // money recorded at the opening.
  ASSERT_TRUE(cashier->succeed("支付成功"));
  EXPECT_EQ(outcomes, (std::vector<Value>{Value::array({"failed", "无法通知服务器", 3, "6"}),
                                          Value::array({"success", "支付成功", "6"})}));

  // Without a cashier the facade only logs.
  MVNewPayVCInterface::install(nullptr);
  os::testing::LogCapture log;
  // Empty blocks are accepted too: with no cashier there is nothing to relay, and the log line is
  // the only effect.
  MVmsSDK::loadToPayVCWithroleid("r", "6", "s", "p", "d", "o", nullptr, nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "MVNewPayVC: no cashier installed, loadToPayVCWithroleid ignored"});
}

// --- orientations and launch ---------------------------------------------------------------------

TEST_F(MVmsSDKTest, OrientationMaskFromTheBundlesList) {
  struct Case {
    Value supported;
    os::ui::InterfaceOrientationMask expected;
  };
  // The masks are sums of bits: portrait 2, the two landscapes 8 and 16. One landscape entry
  // already gives both, 24, and portrait beside it gives 2 + 24 = 26. "PortraitUpsideDown" matches
  // as "Portrait" and gives 2, not the upside-down bit 4. An empty, missing or unknown list falls
  // back to 24.
  const std::vector<Case> cases = {
      {Value::array({"UIInterfaceOrientationLandscapeLeft"}), 24},
      {Value::array({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"}),
       26},
      {Value::array({"UIInterfaceOrientationPortraitUpsideDown"}), 2},
      {Value::array({"UIInterfaceOrientationPortrait"}), 2},
      {Value::array({}), 24},
      {Value(), 24},
      {Value::array({"Something"}), 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MVmsSDK::orientationMaskForSupportedOrientations(c.supported), c.expected)
        << os::describe(c.supported);
  }
  // Through the facade: the main bundle's Info.plist.
  std::vector<std::pair<std::string, Value>> info = {
      {"CFBundleIdentifier", "com.example.game"},
      {"UISupportedInterfaceOrientations",
       Value::array({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"})}};
  auto data = os::foundation::PropertyListSerialization::dataWithPropertyList(
      Value::dict(info), os::foundation::PropertyListFormat::XML);
  ASSERT_TRUE(data);
  // The property list has to be in the bundle directory before the facade is asked, since the mask
  // comes from the main bundle.
  env_.write("Bundle/Info.plist", *data);
  // Portrait and one landscape in the file give 26. The window may be null, as the mask depends
  // only on the bundle's list.
  EXPECT_EQ(MVmsSDK::application_supportedInterfaceOrientationsForWindow(app(), nullptr), 26);
}

TEST_F(MVmsSDKTest, LaunchInstallsTheSharedURLCache) {
  MVmsSDK::didFinishLaunching();
  auto cache = os::net::URLCache::sharedURLCache();
  ASSERT_TRUE(cache);
  // The sizes are written out, 4 * 1024 * 1024 and 32 * 1024 * 1024 bytes, so changing the
  // facade's constants alone makes this test fail.
  EXPECT_EQ(cache->memoryCapacity(), 4194304u);
  EXPECT_EQ(cache->diskCapacity(), 33554432u);
}

// --- a facade double takes every operation -------------------------------------------------------

TEST_F(MVmsSDKTest, AFacadeDoubleTakesEveryOperation) {
  // The test keeps its own reference to the recorder so that it can play the platform's side and
  // read the calls after handing it to the facade.
  auto recorder = std::make_shared<MVmsSDKRecorder>();
  MVmsSDK::setBackend(recorder);
  EXPECT_EQ(MVmsSDK::backend(), recorder);

  MVmsSDK::didFinishLaunching();
  Value loginArgs;
  long failedCode = 0;
  MVmsSDK::loadLoginViewResultSuccess(
      [&](const Value& time, const Value& user, const Value& sign, const Value& real) {
        loginArgs = Value::array({time, user, sign, real});
      },
      [&](long code, const Value&) { failedCode = code; });
  // The fixture's login window is still installed, so its empty list shows that the double
  // replaces the facade's work and does not run beside it.
  EXPECT_TRUE(window_->openings().empty());
  ASSERT_TRUE(recorder->finishLogin("1700000000", "player", "signature"));
  // finishLogin was given three values; the fourth, real-name status "1", is supplied by the
  // recorder.
  EXPECT_EQ(loginArgs, Value::array({"1700000000", "player", "signature", "1"}));
  ASSERT_TRUE(recorder->logoutFromUserCenter());
  EXPECT_EQ(failedCode, -9);

  // The facade's own logout would turn this 1 into 2, so an unchanged state proves that it did not
  // run.
  store().setLoginStyle(1);
  MVmsSDK::LoginOut();
  EXPECT_EQ(store().loginStyle(), 1u);
  EXPECT_TRUE(button_->calls().empty());
  recorder->setRoleReportAnswer(1);
  long roleCode = -1;
  // The zone name is empty, which the facade itself would answer with 2. Getting the recorder's 1
  // shows that even this check is left to the double.
  MVmsSDK::SetUserInfoDataWithRoleId("r1", "name", "30", "z1", "", "",
                                     [&](long code) { roleCode = code; });
  EXPECT_EQ(roleCode, 1);
  ASSERT_EQ(recorder->roleReports().size(), 1u);

  std::string paidMoney;
  MVmsSDK::loadToPayVCWithroleid(
      "r1", "6", "s1", "good", "good", "ZELT1",
      [&](const Value&, const Value& money) { paidMoney = money.str(); },
      [&](const Value&, long, const Value&) {});
  ASSERT_TRUE(recorder->completePayment(0));
  EXPECT_EQ(paidMoney, "6");

  // The URL below carries a pair that the facade would store and answer with true. False and a
  // user name still nil show that it was never read.
  recorder->setURLAnswer(false);
  EXPECT_FALSE(MVmsSDK::application_handleOpenURL(
      app(), os::URL::parse("CkplwhSnkKklHekyvg10086://MER_QUICK&a&b")));
  EXPECT_TRUE(store().userName().isNil());
  recorder->setOrientationMask(os::ui::kInterfaceOrientationMaskAllButUpsideDown);
  EXPECT_EQ(MVmsSDK::application_supportedInterfaceOrientationsForWindow(app(), nullptr),
            os::ui::kInterfaceOrientationMaskAllButUpsideDown);
  // The calls appear in the order made, and the handleOpenURL form is listed under the shared
  // openURL name. Preparing the recorder's answers adds no entries.
  EXPECT_EQ(recorder->calls(),
            (std::vector<std::string>{"didFinishLaunching", "loadLoginViewResultSuccess",
                                      "LoginOut", "SetUserInfoDataWithRoleId",
                                      "loadToPayVCWithroleid", "application_openURL:handleOpenURL",
                                      "application_supportedInterfaceOrientationsForWindow"}));
  // Login, logout, role report and payment all ran above without one request reaching the platform
  // server.
  EXPECT_EQ(server_.apiRequests().size(), 0u);
}

}  // namespace
