// The token task end to end: the device-data report over the real RPC client
// to the gateway stand-in on loopback, the cache rules on the manual clock,
// the immediate token result and a new launch (the manager dropped).
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSNetworkCoordinator.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecureSdk.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "ZURAVLib/ZURAVDevice.h"
#include "os/base/TimeZone.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/security/SecItem.h"
#include "os/security/TrustedRoots.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;

// Each test gets a new fixture object and so its own gateway, and starts with an empty keychain
// and no manager. Tests can therefore count reports from zero.
class SecurityManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    // The online gateway is HTTPS: its authority trusted as a profile would be.
    ASSERT_TRUE(os::security::TrustedRoots::add(gateway_.authorityCertificateDER()));
    // The manager reads the keychain when it is constructed, so the keychain has to be empty
    // before a test first reaches sharedInstance.
    clearKeychain();
    ASSSecurityManager::resetForTesting();
    useGateway(gateway_.gatewayURL());
  }
  void TearDown() override {
    // Comes first because it waits for queued tasks: after it, no task can write to the keychain
    // being cleared or call the gateway being stopped.
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
    clearKeychain();
    os::security::TrustedRoots::remove(gateway_.authorityCertificateDER());
    gateway_.stop();
  }
  static void clearKeychain() {
    using namespace os::security;
    // The query names only the item class, so it matches generic password items whatever their
    // account.
    SecItemDelete(Value::dict({{kSecClass, kSecClassGenericPassword}}));
  }
  static void useGateway(const std::string& url) { ASSCommon::setGatewayURLs({url, url, url}); }

  // Queues one task and waits for its callback; the results it was called with.
  std::vector<ASSTokenResult> runTask(const Value& parameters = Value::dict({{"tid", "T1"}})) {
    // Shared ownership lets the callback outlive this function: if the wait below times out, a
    // late callback still writes to live objects.
    auto calls = std::make_shared<std::vector<ASSTokenResult>>();
    auto done = std::make_shared<std::atomic<int>>(0);
    ASSSecureSdk::initToken(0, parameters, [calls, done](const ASSTokenResult& result) {
      calls->push_back(result);
      // Counted after the result is stored, so a waiter that sees the count finds the result in
      // place.
      ++*done;
    });
    EXPECT_TRUE(os::testing::runMainUntil([&] { return *done > 0; }, 60));
    // The callback fires from inside the task, so this waits for the task itself to end. After
    // that nothing appends to the vector, and a size of 1 shows that the callback ran exactly
    // once.
    ASSSecurityManager::sharedInstance().asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    return *calls;
  }
  std::size_t reports() { return gateway_.requestsFor(Gateway::kStaticDataReport).size(); }
  // A new launch: the process's singletons and settings dropped, storage kept.
  static void relaunch() { ASSSecurityManager::resetForTesting(); }

  Gateway gateway_{Gateway::tlsOptions()};
};

TEST_F(SecurityManagerTest, FirstLaunchAnswersRandomIdThenGatewayValues) {
  ASSSecureSdk::initToken(0, Value::dict({{"tid", "T1"}, {"userid", ""}}));
  const ASSTokenResult first = ASSSecureSdk::getTokenResult();
  ASSERT_TRUE(first.clientKey);
  EXPECT_EQ(first.clientKey->size(), 36u);
  // The keychain was empty, so there is neither a record nor a previous asdid, and
  // updateAsdidAndToken falls through to the random id that clientKey also carries.
  EXPECT_EQ(first.vkeyid, first.clientKey);
  EXPECT_EQ(first.vkeyidToken, "");
  EXPECT_FALSE(first.dmidToken);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() > 0; }, 60));
  // The gateway sees the request before the client has handled the reply; without this wait the
  // checks on the stored record could run too early.
  ASSSecurityManager::sharedInstance().asyncTaskQueue()->waitUntilAllOperationsAreFinished();

  auto request = gateway_.lastRequestFor(Gateway::kStaticDataReport);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->compressed);
  const Value sent = request->param(0);
  // With no previous asdid the report sends an empty text, and the next line makes sure it is a
  // text and not a missing value.
  EXPECT_EQ(sent["asdid"].str(), "");
  EXPECT_TRUE(sent["asdid"].isString());
  EXPECT_TRUE(sent["token"].isString());
  EXPECT_TRUE(sent["lastTime"].isString());
  EXPECT_TRUE(sent["pubAsdid"].isNil());
  EXPECT_TRUE(sent["priAsdid"].isNil());
  EXPECT_EQ(sent["version"].str(), "3");
  EXPECT_EQ(sent["os"].str(), "ios");
  const Value map = sent["dataMap"];
  for (const char* key :
       {"IE1", "ID4", "ID5", "IA3", "IC1", "IC4", "IL3", "IE11", "IE12", "IE13", "IC5"})
    EXPECT_TRUE(map[key].isString()) << key;
  EXPECT_EQ(map["IC1"].str(), "T1");
  // The id reported as IC4 is the one handed out as clientKey, which lets the gateway's data be
  // matched with the caller's.
  EXPECT_EQ(map["IC4"].str(), *first.clientKey);
  EXPECT_EQ(map["ID4"].str(), ZURAVDevice::zurav());  // the real device identifier
  EXPECT_FALSE(map["ID4"].str().empty());

  const ASSTokenResult later = ASSSecureSdk::getTokenResult();
  EXPECT_NE(later.vkeyid, first.vkeyid);
  EXPECT_FALSE(later.vkeyid.value_or("").empty());
  EXPECT_FALSE(later.vkeyidToken.value_or("").empty());
  // An accepted reply replaces the record but leaves the random id alone, so clientKey stays the
  // same across the report.
  EXPECT_EQ(later.clientKey, first.clientKey);
  // Stored encrypted.
  auto stored = VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kStorageAccount);
  ASSERT_TRUE(stored);
  // The asdid must not be readable in the raw keychain text; the decrypted record is compared with
  // it further down.
  EXPECT_EQ(stored->find(*later.vkeyid), std::string::npos);
  auto record = ASSStorageAccesser::loadStorageModelFromKeychain();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->asdid, later.vkeyid);
  EXPECT_EQ(record->staticInfoHash.value_or("").size(), 40u);
}

TEST_F(SecurityManagerTest, NextLaunchAnswersAtOnceAndReportsOnlyAfter24Hours) {
  runTask();
  ASSERT_EQ(reports(), 1u);
  const ASSTokenResult before = ASSSecureSdk::getTokenResult();

  relaunch();
  // No task has been queued since the relaunch, so these values can only have come from the
  // keychain.
  const ASSTokenResult atOnce = ASSSecureSdk::getTokenResult();
  EXPECT_EQ(atOnce.vkeyid, before.vkeyid);
  EXPECT_EQ(atOnce.vkeyidToken, before.vkeyidToken);
  auto calls = runTask();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].vkeyid, before.vkeyid);
  // The same tid gives the same static data hash and the last report is recent, so the task uses
  // the record loaded from storage.
  EXPECT_EQ(reports(), 1u);

  // Exactly 86400 s after the last success: still inside the window.
  const double last = std::strtod(
      ASSSecurityManager::sharedInstance().lastLoginTime().value_or("0").c_str(), nullptr);
  os::testing::useManualClock(last + 86400.0);
  runTask();
  EXPECT_EQ(reports(), 1u);
  // One second more makes the elapsed time 86401, above the limit of 86400, so an unchanged hash
  // no longer prevents a report.
  os::testing::useManualClock(last + 86401.0);
  runTask();
  EXPECT_EQ(reports(), 2u);
  // The second report carried the stored asdid, token and time.
  const Value sent = gateway_.lastRequestFor(Gateway::kStaticDataReport)->param(0);
  EXPECT_EQ(sent["asdid"].str(), before.vkeyid.value_or(""));
  EXPECT_EQ(sent["token"].str(), before.vkeyidToken.value_or(""));
  EXPECT_FALSE(sent["lastTime"].str().empty());
}

TEST_F(SecurityManagerTest, ClockSetBackReportsAgain) {
  runTask();
  const double last = std::strtod(
      ASSSecurityManager::sharedInstance().lastLoginTime().value_or("0").c_str(), nullptr);
  // The elapsed time becomes -60. A negative value counts as an expired window, so a clock set
  // back cannot hold off reports until it catches up.
  os::testing::useManualClock(last - 60);
  runTask();
  EXPECT_EQ(reports(), 2u);
}

TEST_F(SecurityManagerTest, DateWindowUsesCacheWithoutReporting) {
  runTask();
  // 2026-11-11 12:00 in the device's zone, days after the last report.
  os::TimeZone::setSystemTimeZone(os::TimeZone::UTC());
  os::testing::useManualClock(1794398400.0);
  EXPECT_TRUE(ASSSecurityManager::sharedInstance().checkDate());
  auto calls = runTask();
  ASSERT_EQ(calls.size(), 1u);
  // The 24-hour window has long passed, yet the count stays at 1: with a record present, the date
  // check comes before the hash and time rules.
  EXPECT_EQ(reports(), 1u);
  os::testing::useManualClock(1794398400.0 + 3 * 86400);  // 11-14
  EXPECT_FALSE(ASSSecurityManager::sharedInstance().checkDate());
  os::TimeZone::setSystemTimeZone(nullptr);
}

TEST_F(SecurityManagerTest, RejectedRepliesChangeNothingAndCallOnce) {
  struct Case {
    const char* what;
    Gateway::Reply reply;
  } cases[] = {
      {"blank token",
       Gateway::Reply::result(Value::dict({{"success", true}, {"asdid", "A"}, {"token", "  "}}))},
      {"success false with asdid",
       Gateway::Reply::result(Value::dict({{"success", false}, {"asdid", "A"}, {"token", "T"}}))},
      {"failed envelope", Gateway::Reply::failure(3001, "busy")},
      {"http error", Gateway::Reply::raw("oops", 500)},
      {"asdid with CR LF", Gateway::Reply::result(Value::dict(
                               {{"success", true}, {"asdid", "A\r\nX: 1"}, {"token", "T"}}))},
  };
  for (const auto& c : cases) {
    // Each case starts without a record. A record left from elsewhere would be returned after the
    // failed report and hide the fallback checked below.
    clearKeychain();
    relaunch();
    gateway_.replyOnce(Gateway::kStaticDataReport, c.reply);
    auto calls = runTask();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].vkeyid, calls[0].clientKey) << c.what;
    EXPECT_EQ(calls[0].vkeyidToken, "") << c.what;
    EXPECT_FALSE(ASSSecurityManager::sharedInstance().modelCache()) << c.what;
    // The time must stay unset as well, because a failed report that recorded a time would look
    // like a recent success after a relaunch.
    EXPECT_FALSE(ASSSecurityManager::sharedInstance().lastLoginTime()) << c.what;
    EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain()) << c.what;
  }
}

TEST_F(SecurityManagerTest, UnreachableGatewayAndNumericTid) {
  useGateway("http://127.0.0.1:1/mgw.htm");
  // The tid is a number where a text is expected; the task must still finish and call back once.
  auto calls = runTask(Value::dict({{"tid", 42}}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].vkeyid, calls[0].clientKey);
  EXPECT_EQ(reports(), 0u);
}

TEST_F(SecurityManagerTest, TwoQuickTasksRunInOrder) {
  // Both callbacks append to one vector without a lock, which works because the queue runs a
  // single task at a time.
  auto order = std::make_shared<std::vector<int>>();
  auto done = std::make_shared<std::atomic<int>>(0);
  ASSSecureSdk::initToken(0, Value::dict({{"tid", "A"}}), [order, done](const ASSTokenResult&) {
    order->push_back(1);
    ++*done;
  });
  ASSSecureSdk::initToken(0, Value::dict({{"tid", "B"}}), [order, done](const ASSTokenResult&) {
    order->push_back(2);
    ++*done;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return *done == 2; }, 60));
  EXPECT_EQ(*order, (std::vector<int>{1, 2}));
  // Another tid is other static data: both report, in the order queued.
  auto sent = gateway_.requestsFor(Gateway::kStaticDataReport);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].param(0)["dataMap"]["IC1"].str(), "A");
  EXPECT_EQ(sent[1].param(0)["dataMap"]["IC1"].str(), "B");
  // The same tid again finds the same hash within 24 h.
  runTask(Value::dict({{"tid", "B"}}));
  // Only the latest record is kept, here the one for "B". Its hash matches, so the count stays at
  // 2; going back to "A" would report again.
  EXPECT_EQ(reports(), 2u);
}

TEST_F(SecurityManagerTest, RecordThatIsNotJsonActsAsEmptyCache) {
  // The text is encrypted properly, so loading fails at the JSON step and not at decryption.
  ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kStorageAccount, "not json");
  relaunch();
  const ASSTokenResult result = ASSSecureSdk::getTokenResult();
  // Loading yields a record with unset fields, not a missing record, so the random id is not used
  // and the unset values reach the caller.
  EXPECT_FALSE(result.vkeyid);
  EXPECT_FALSE(result.vkeyidToken);
  gateway_.replyOnce(Gateway::kStaticDataReport, Gateway::Reply::failure(3001, "busy"));
  runTask();
  // The empty record has no hash to match the current one, so a report is made. When that fails,
  // the same empty record is kept and the next task reports again.
  EXPECT_EQ(reports(), 1u);
  runTask();
  EXPECT_EQ(reports(), 2u);  // accepted this time
}

TEST_F(SecurityManagerTest, ReplyParsing) {
  // Sets only the fields listed and leaves the others unset, so the cases can show that an unset
  // field produces no key in the parsed reply.
  auto make = [](bool success, std::initializer_list<std::pair<const char*, const char*>> fields) {
    auto result = std::make_shared<ZERUZURIDeviceDataReportResult>();
    result->success = success;
    for (const auto& [key, value] : fields) {
      const std::string k = key;
      if (k == "asdid") result->asdid = value;
      if (k == "token") result->token = value;
      if (k == "currentTime") result->currentTime = value;
      if (k == "vkeySwitch") result->vkeySwitch = value;
      if (k == "bugTrackSwitch") result->bugTrackSwitch = value;
      if (k == "appListVer") result->appListVer = value;
    }
    return result;
  };
  // The expected replies show the renaming: currentTime becomes "time", vkeySwitch "vkeyon",
  // bugTrackSwitch "logon" and appListVer "appver". A missing or unsuccessful result shrinks to
  // success 0 alone, dropping even an asdid that came with it.
  struct Case {
    const char* what;
    std::shared_ptr<ZERUZURIDeviceDataReportResult> result;
    Value reply;
  } cases[] = {
      {"absent", nullptr, Value::dict({{"success", 0}})},
      {"failed with asdid", make(false, {{"asdid", "A"}}), Value::dict({{"success", 0}})},
      {"no time", make(true, {{"asdid", "A"}, {"token", "T"}}),
       Value::dict({{"success", 1}, {"asdid", "A"}, {"token", "T"}})},
      {"all",
       make(true, {{"asdid", "A"},
                   {"token", "T"},
                   {"currentTime", "9"},
                   {"vkeySwitch", "101"},
                   {"bugTrackSwitch", "0"},
                   {"appListVer", "2"}}),
       Value::dict({{"success", 1},
                    {"asdid", "A"},
                    {"token", "T"},
                    {"time", "9"},
                    {"vkeyon", "101"},
                    {"logon", "0"},
                    {"appver", "2"}})},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(ASSNetworkCoordinator::parseRPCResult(c.result).isEqual(c.reply)) << c.what;

  // Replies in the parsed form, where success is a number. Each refused one breaks a single rule:
  // a zero success, a blank token or an empty asdid.
  struct {
    Value reply;
    bool accepted;
  } verdicts[] = {
      {Value::dict({{"success", 0}, {"asdid", "A"}, {"token", "T"}}), false},
      {Value::dict({{"success", 1}, {"asdid", "A"}, {"token", " "}}), false},
      {Value::dict({{"success", 1}, {"asdid", ""}, {"token", "T"}}), false},
      {Value::dict({{"success", 1}, {"asdid", "A"}, {"token", "T"}}), true},
  };
  for (const auto& v : verdicts)
    EXPECT_EQ(ASSSecurityManager::verifyNetworkResult(v.reply), v.accepted);
}

// An asdid and a token are stored and go on into the cashier's user agent:
// only printable ASCII of at most 128 characters, not all spaces, is taken;
// anything else makes the reply a failed report.
TEST_F(SecurityManagerTest, IdentifiersAreShortPrintableText) {
  // Exactly at the limit of 128 and accepted; the case with one more "a" is 129 long and refused.
  const std::string longest(ASSSecurityManager::kMaximumIdentifierLength, 'a');
  // The limits are tried from both sides: "~" (0x7e) is accepted and DEL (0x7f) is not. The NUL
  // case is built from a character list because a string literal would be cut at the NUL, leaving
  // a plain "A".
  const struct {
    const char* what;
    Value text;
    bool accepted;
  } cases[] = {
      {"letters and digits", "1a2B3c", true},
      {"every printable ASCII character", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~", true},
      {"inner and outer spaces", " a b ", true},
      {"128 characters", longest, true},
      {"129 characters", longest + "a", false},
      {"ten megabytes", std::string(10 << 20, 'a'), false},
      {"CR LF", "A1\r\nX-Injected: 1", false},
      {"a tab", "A\t1", false},
      {"a NUL", std::string{'A', '\0', '1'}, false},
      {"DEL", "A\x7f", false},
      {"not ASCII", "A\xc3\xa9", false},
      {"blank", "   ", false},
      {"empty", "", false},
      {"a number", 12345, false},
      {"a map", Value::dict({{"x", 1}}), false},
      {"absent", Value(), false},
  };
  // Each text is tried alone, then as asdid and as token with a good value in the other place, so
  // a check missing on either field would show.
  for (const auto& c : cases) {
    EXPECT_EQ(ASSSecurityManager::isAcceptableIdentifier(c.text), c.accepted) << c.what;
    EXPECT_EQ(ASSSecurityManager::verifyNetworkResult(
                  Value::dict({{"success", 1}, {"asdid", c.text}, {"token", "T"}})),
              c.accepted)
        << "asdid: " << c.what;
    EXPECT_EQ(ASSSecurityManager::verifyNetworkResult(
                  Value::dict({{"success", 1}, {"asdid", "A"}, {"token", c.text}})),
              c.accepted)
        << "token: " << c.what;
  }
}

// A gateway that misbehaves: each fault ends the task's report as a failed
// one, within the RPC call's bound (10 s) however the bytes come; nothing is
// stored, the task falls back to the random id, and the next report is
// accepted.
TEST_F(SecurityManagerTest, FaultsEndAsFailedReportsAndTheNextIsAccepted) {
  using os::testing::HttpFault;
  HttpFault endless;
  endless.endlessBody = true;
  // Limited to one request, so the fault does not carry over to the report that must succeed
  // afterwards.
  endless.times = 1;
  HttpFault drip;  // 1 byte every 0.5 s: never quiet for long, minutes for the body
  drip.dripInterval = 0.5;
  drip.dripChunk = 1;
  drip.times = 1;
  auto report = [](Value asdid, Value token) {
    return Gateway::Reply::result(
        Value::dict({{"success", true}, {"asdid", asdid}, {"token", token}}));
  };
  // The long token is there to make the body long: over 200 bytes at one byte per half second take
  // more than 100 seconds to arrive.
  const std::string dripped = Gateway::jsonText(report("A", std::string(200, 'T')).envelope);
  // How long the stand-in takes to drip the whole body.
  const double dripSeconds = dripped.size() * drip.dripInterval / drip.dripChunk;
  // Checks the test's own numbers: half the drip time must lie well beyond the 10-second bound, or
  // the upper limit used below could not tell a client that gave up from a server that finished.
  ASSERT_GT(dripSeconds / 2, 10.0 + os::testing::kConditionBoundSeconds / 2);
  // Some replies are good except in one respect: the 500 reply carries a valid asdid and token, so
  // only its status can fail it, and the 1 MiB asdid is plain letters, so only its length can.
  struct Case {
    const char* what;
    Gateway::Reply reply;
    std::optional<HttpFault> fault;
    double atLeast = 0;  // seconds the report runs before it fails
  } cases[] = {
      {"a body without end",
       Gateway::Reply::raw(std::string(64 * 1024, ' '), 200, "application/octet-stream"), endless},
      {"a drip", Gateway::Reply::raw(dripped, 200, "application/octet-stream"), drip, 9.5},
      {"a gzip bomb", Gateway::Reply::gzipBomb(64u << 20), std::nullopt},
      {"garbage", Gateway::Reply::raw("{resultStatus:1000, not JSON"), std::nullopt},
      {"an asdid of the wrong type", report(Value::dict({{"x", 1}}), "T"), std::nullopt},
      {"a token of the wrong type", report("A", Value::array({"T"})), std::nullopt},
      {"an HTTP error with a good body",
       Gateway::Reply::raw(Gateway::jsonText(report("A", "T").envelope), 500), std::nullopt},
      {"an asdid with CR LF", report("A\r\nX-Injected: 1", "T"), std::nullopt},
      {"a 1 MiB asdid", report(std::string(1 << 20, 'a'), "T"), std::nullopt},
      {"a token that is not ASCII", report("A", "令牌"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearKeychain();
    relaunch();
    gateway_.resetScripts();
    gateway_.replyOnce(Gateway::kStaticDataReport, c.reply);
    if (c.fault) gateway_.fault(*c.fault);
    // A steady clock measures real waiting time and does not move when the system time is changed.
    const auto begin = std::chrono::steady_clock::now();
    auto calls = runTask();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_EQ(calls.size(), 1u);
    // For the drip this is 9.5 seconds, showing that the call kept reading up to its bound and did
    // not fail early for some other reason. The other cases leave it at 0.
    EXPECT_GE(seconds, c.atLeast);
    // Ended by the call's bound (10 s), not by the server: the drip alone
    // would take minutes. The margin is a loaded machine's, not a timing.
    EXPECT_LT(seconds, dripSeconds / 2) << "the report ran until the server ended it";
    EXPECT_EQ(calls[0].vkeyid, calls[0].clientKey);
    EXPECT_EQ(calls[0].vkeyidToken, "");
    EXPECT_FALSE(ASSSecurityManager::sharedInstance().modelCache());
    EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain());

    // Removes the scripted reply and any fault still pending, so the next request gets the
    // gateway's ordinary answer.
    gateway_.resetScripts();
    // The same manager is used without a relaunch. The failed report left no record and no time,
    // so this task has to report again.
    calls = runTask();
    ASSERT_EQ(calls.size(), 1u);
    auto cache = ASSSecurityManager::sharedInstance().modelCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(calls[0].vkeyid, cache->asdid);
    // Differing from clientKey proves that the id came from the gateway and not from the random-id
    // fallback.
    EXPECT_NE(calls[0].vkeyid, calls[0].clientKey);
  }
}

TEST_F(SecurityManagerTest, GatewaySlowerThan30SecondsCountsAsFailure) {
  Gateway::Reply slow =
      Gateway::Reply::result(Value::dict({{"success", true}, {"asdid", "A"}, {"token", "T"}}));
  slow.delay = 1.0;
  // Set as a standing reply, not a single one, so a repeated request would be delayed too.
  gateway_.reply(Gateway::kStaticDataReport, slow);
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(Value::dict({}));
  std::atomic<bool> finished{false};
  Value reply;
  // updateStaticInfo blocks until it has a reply, so it runs on its own thread while the test
  // thread keeps the main loop going and moves the clock.
  std::thread caller([&] {
    reply = ASSNetworkCoordinator::updateStaticInfo(collector, Value::dict({}), ASSStorageModel());
    finished = true;
  });
  // The clock may move only once the request has reached the gateway; moved earlier, it would not
  // act on a call that is waiting for its reply.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() > 0; }));
  os::testing::advance(30.5);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return finished.load(); }));
  // The reply is a plain value written by the other thread, so it is read only after the join.
  caller.join();
  // The late reply would have been a good one, yet the caller gets the same bare success 0 as for
  // a missing result, with no asdid or token.
  EXPECT_TRUE(reply.isEqual(Value::dict({{"success", 0}})));
}

}  // namespace
