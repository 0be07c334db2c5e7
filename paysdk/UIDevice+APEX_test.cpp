/*
 * Checks the user agent field by field and then the getters that feed it, under device profiles
 * made for each case. Device, keychain and user defaults are simulated, and a local gateway
 * answers the security service's token traffic. A test first sets the profile and the stored
 * values, then calls UIDeviceAPEX, and often reads the stores directly to see what the call left
 * behind. The fixture's base class restores the shared state afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "VUDorUdedovuzIRE/Sources/ASSSecureSdk.h"
#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "paysdk/APKKeychainBindings.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/UIDevice+APEX.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using os::device::DeviceProfile;
using paysdk::testsupport::PaySDKTest;

class UIDeviceAPEXTest : public PaySDKTest {
 protected:
  void SetUp() override {
    // The device token's traffic stays on loopback.
    ASSERT_TRUE(gateway_.start());
    // All three addresses lead to the same local server, so whichever one is picked, the request
    // ends there. This has to happen before a test starts a token task.
    ASSCommon::setGatewayURLs(
        {gateway_.gatewayURL(), gateway_.gatewayURL(), gateway_.gatewayURL()});
  }
  void TearDown() override {
    // The manager is reset while its gateway still runs, so the server does not vanish under a
    // manager still in use.
    ASSSecurityManager::resetForTesting();
    gateway_.stop();
  }

  // The change is applied to a fresh default profile, not to the current one, so a second call
  // drops whatever the first had set.
  static void useProfile(const std::function<void(DeviceProfile&)>& change) {
    DeviceProfile profile;
    change(profile);
    DeviceProfile::setCurrent(profile);
  }
  // The 25 fields of the user agent.
  static std::vector<std::string> fields(const std::string& agent) {
    const std::string head = "Vzp/15.5.7 (";
    EXPECT_TRUE(os::hasPrefix(agent, head)) << agent;
    EXPECT_TRUE(os::hasSuffix(agent, ")")) << agent;
    // The EXPECT checks above do not end the function. This guard keeps the unsigned subtraction
    // below from wrapping around when the text is too short.
    if (agent.size() < head.size() + 1) return {};
    // Cuts off the 12 characters of the head and the closing parenthesis. Empty fields survive the
    // split, so the count stays 25 even when values are missing.
    return os::componentsSeparatedByString(
        agent.substr(head.size(), agent.size() - head.size() - 1), ";");
  }
  // Runs one token task to its end, so the token's identifier stays put.
  static void settleDeviceToken() {
    // Atomic, so that the completion may set it from another thread while the main loop polls it.
    std::atomic<bool> done{false};
    ASSSecureSdk::initToken(0, Value::dict({{"tid", ""}, {"userid", ""}}),
                            [&](const ASSTokenResult&) { done = true; });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }, 60));
    // The completion may come before the queue has drained; waiting here keeps a late task from
    // changing the identifier between building the user agent and comparing it.
    ASSSecurityManager::sharedInstance().asyncTaskQueue()->waitUntilAllOperationsAreFinished();
  }

  SecurityRPCGateway gateway_;
};

TEST_F(UIDeviceAPEXTest, UserAgentFieldByField) {
  useProfile([](DeviceProfile& p) {
    p.model = "iPhone12,1";
    p.systemVersion = "14.2";
    p.localeIdentifier = "zh_CN";
    p.screenWidth = 414;
    p.screenHeight = 896;
    // Both texts carry characters that would break the field layout, so the expected values show
    // them filtered.
    p.wifi = os::device::WiFi{"Cafe;(Free)", "a4:2b:(b0):c1"};
  });
  // Twelve characters are above the minimum of 10, so tid() keeps the stored "TID-7" instead of
  // clearing it.
  defaults()->setObject(Value("clientkey123"), "clientKey");
  APKKeychainBindings::sharedKeychainBindings().setObject(std::string("TID-7"), "tid");
  settleDeviceToken();

  std::vector<std::string> f = fields(UIDeviceAPEX::userAgent());
  ASSERT_EQ(f.size(), 25u);
  // Read after the user agent was built: that call made and stored the udid, and this one must
  // find the same text. The same holds for the virtual identifiers in the list below.
  const std::string udid = UIDeviceAPEX::udid();
  ASSERT_EQ(udid.size(), 30u);
  const std::string vkeyid = ASSSecureSdk::getTokenResult().vkeyid.value_or("");
  const std::vector<std::string> expected = {"iOS 14.2",
                                             "Darwin 14.0.0",
                                             "zh_CN",
                                             "http",
                                             "414*896",
                                             "16.0",
                                             "wifi",
                                             "-1",
                                             "-1",
                                             "1",
                                             udid.substr(0, 15),
                                             udid.substr(15),
                                             "clientkey123",
                                             "APPLE",
                                             "iPhone12,1",
                                             "false",
                                             "00:00:00:00:00:00",
                                             "-1",
                                             "-1",
                                             "sdk-ios-lite",
                                             UIDeviceAPEX::virtualImsi(),
                                             UIDeviceAPEX::virtualImei(),
                                             "CafeFree",
                                             "a4:2b:b0:c1",
                                             UIDeviceAPEX::getSafeString(Value(vkeyid))};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(f[i], expected[i]) << "field " << i + 1;
  }
  // The comparison above would also succeed with an empty text on both sides, so the identifier is
  // checked on its own.
  EXPECT_FALSE(f[24].empty()) << "the token's identifier";
  EXPECT_EQ(f[20].size(), 15u);
  EXPECT_EQ(f[21].size(), 15u);
}

TEST_F(UIDeviceAPEXTest, UserAgentOffWiFiOnAPadInHongKong) {
  useProfile([](DeviceProfile& p) {
    p.userInterfaceIdiom = 1;
    p.systemVersion = "12.1";
    // Without Wi-Fi the network word comes from the radio technology, and the two Wi-Fi fields
    // near the end must be empty but present.
    p.wifi.reset();
    p.radioAccessTechnology = "CTRadioAccessTechnologyHSDPA";
  });
  defaults()->setObject(Value("hk"), "zid_paymenttype");
  std::vector<std::string> f = fields(UIDeviceAPEX::userAgent());
  ASSERT_EQ(f.size(), 25u);
  EXPECT_EQ(f[0], "iPad 12.1");
  EXPECT_EQ(f[1], "Darwin 14.0.0");
  EXPECT_EQ(f[6], "hsdpa");
  // Nothing is stored under "clientKey" here, so ten random characters are used and only their
  // number can be checked.
  EXPECT_EQ(f[12].size(), 10u) << "a fresh client key for this call";
  EXPECT_EQ(f[19], "sdk-ios-lite_hk");
  EXPECT_EQ(f[22], "");
  EXPECT_EQ(f[23], "");
  EXPECT_EQ(defaults()->objectForKey("clientKey"), Value()) << "the fresh key is not stored";
}

TEST_F(UIDeviceAPEXTest, NetworkTypeWords) {
  struct Case {
    std::string technology, version, word;
  } cases[] = {
      {"CTRadioAccessTechnologyGPRS", "14.0", "gprs"},
      {"CTRadioAccessTechnologyEdge", "14.0", "edge"},
      {"CTRadioAccessTechnologyWCDMA", "14.0", "wcdma"},
      {"CTRadioAccessTechnologyHSDPA", "14.0", "hsdpa"},
      {"CTRadioAccessTechnologyHSUPA", "14.0", "hsupa"},
      {"CTRadioAccessTechnologyCDMA1x", "14.0", "cdma1x"},
      {"CTRadioAccessTechnologyCDMAEVDORev0", "14.0", "cdmaev0"},
      {"CTRadioAccessTechnologyCDMAEVDORevA", "14.0", "cdmaeva"},
      {"CTRadioAccessTechnologyCDMAEVDORevB", "14.0", "cdmaevb"},
      {"CTRadioAccessTechnologyeHRPD", "14.0", "hrpd"},
      {"CTRadioAccessTechnologyLTE", "14.0", "lte"},
      {"CTRadioAccessTechnologyNR", "14.0", "CTRadioAccessTechnologyNR"},
      {"", "14.0", "unknown"},
      {"CTRadioAccessTechnologyLTE", "6.1", "3g"},
  };
  // Three rows leave the table of words: NR is unknown and keeps its own name, an empty technology
  // gives "unknown", and version 6.1 gives "3g" although LTE is set.
  for (const auto& c : cases) {
    useProfile([&](DeviceProfile& p) {
      p.wifi.reset();
      p.radioAccessTechnology = c.technology;
      p.systemVersion = c.version;
    });
    EXPECT_EQ(UIDeviceAPEX::networkType(), c.word) << c.technology << " " << c.version;
    // The flag decides before the version or the technology is looked at, so the answer is the
    // same in every row.
    EXPECT_EQ(UIDeviceAPEX::networkType(true), "wifi");
  }
  // Joined to a network with an empty name: not on Wi-Fi.
  useProfile([](DeviceProfile& p) { p.wifi = os::device::WiFi{"", "00:11"}; });
  // The fresh profile brings back the default technology, so "lte" shows that the lookup went on
  // to the radio.
  EXPECT_EQ(UIDeviceAPEX::networkType(), "lte");
}

TEST_F(UIDeviceAPEXTest, SystemWordsAndKernelNames) {
  struct Case {
    int idiom;
    std::string version, os, kernel;
  } cases[] = {{0, "5.1", "iOS 5.1", "Darwin 11.0.0"},
               {0, "6.0", "iOS 6.0", "Darwin 13.0.0"},
               {0, "7.0", "iOS 7.0", "Darwin 14.0.0"},
               {1, "12.1", "iPad 12.1", "Darwin 14.0.0"}};
  // Versions 6.0 and 7.0 sit exactly on the limits and must fall on the newer side, since the
  // comparison is "less than".
  for (const auto& c : cases) {
    useProfile([&](DeviceProfile& p) {
      p.userInterfaceIdiom = c.idiom;
      p.systemVersion = c.version;
    });
    EXPECT_EQ(UIDeviceAPEX::osVersion(), c.os);
    EXPECT_EQ(UIDeviceAPEX::kernelName(), c.kernel);
  }
  EXPECT_EQ(UIDeviceAPEX::currentVersion(), "15.5.7");
  EXPECT_EQ(UIDeviceAPEX::getSafeString(Value("a;b(c)d")), "abcd");
  // A number is not turned into text; it gives the same empty answer as nil.
  EXPECT_EQ(UIDeviceAPEX::getSafeString(Value(5)), "");
  EXPECT_EQ(UIDeviceAPEX::getSafeString(Value()), "");
}

TEST_F(UIDeviceAPEXTest, UdidIsMadeOnceAndRepaired) {
  auto& keychain = APKKeychainBindings::sharedKeychainBindings();
  std::string first = UIDeviceAPEX::udid();
  EXPECT_EQ(first.size(), 30u);
  EXPECT_EQ(keychain.objectForKey("udid"), first);
  // The second call must return the stored text, not draw again.
  EXPECT_EQ(UIDeviceAPEX::udid(), first);
  EXPECT_EQ(UIDeviceAPEX::imsi(), first.substr(0, 15));
  EXPECT_EQ(UIDeviceAPEX::imei(), first.substr(15));

  // Each value fails one condition: the first has 36 characters but holds dashes, the second is
  // too short.
  for (const std::string& broken :
       {std::string("6D92078A-8246-4BA4-AE5B-76104861E7DC"), std::string("short")}) {
    keychain.setObject(broken, "udid");
    std::string repaired = UIDeviceAPEX::udid();
    EXPECT_EQ(repaired.size(), 30u) << broken;
    EXPECT_EQ(repaired.find('-'), std::string::npos);
    // The replacement must reach the store, or each call would answer with another identifier.
    EXPECT_EQ(keychain.objectForKey("udid"), repaired);
  }
  // A longer stored value without "-" is kept.
  keychain.setObject(std::string(40, 'a'), "udid");
  // The length is a minimum, so 40 characters are returned whole and not cut to 30.
  EXPECT_EQ(UIDeviceAPEX::udid(), std::string(40, 'a'));

  std::string imei = UIDeviceAPEX::virtualImei();
  EXPECT_EQ(imei.size(), 15u);
  EXPECT_EQ(UIDeviceAPEX::virtualImei(), imei);
  // The two virtual identifiers are made separately: asking for one must not create the other.
  EXPECT_EQ(keychain.objectForKey("vimsi"), std::nullopt);
  EXPECT_EQ(UIDeviceAPEX::virtualImsi().size(), 15u);
}

TEST_F(UIDeviceAPEXTest, TidNeedsItsClientKey) {
  auto& keychain = APKKeychainBindings::sharedKeychainBindings();
  // Exactly ten characters, the shortest client key that keeps its tid.
  UIDeviceAPEX::saveTid(std::string("T1"), std::string("1234567890"));
  EXPECT_EQ(UIDeviceAPEX::tid(), "T1");
  EXPECT_EQ(UIDeviceAPEX::clientKey(), "1234567890");

  // An empty tid leaves the stored one; an empty client key too.
  UIDeviceAPEX::saveTid(std::string(""), std::string("abcdefghij"));
  EXPECT_EQ(UIDeviceAPEX::tid(), "T1");
  // The key was replaced although the tid beside it was empty, so one skipped value does not hold
  // back the other.
  EXPECT_EQ(UIDeviceAPEX::clientKey(), "abcdefghij");
  UIDeviceAPEX::saveTid(std::string("T2"), std::nullopt);
  // The new tid is accepted because "abcdefghij" from the step before is still stored.
  EXPECT_EQ(UIDeviceAPEX::tid(), "T2");

  struct Case {
    const char* what;
    Value key;
  } cases[] = {
      {"9 characters", Value("123456789")}, {"a number", Value(1234567890)}, {"none", Value()}};
  for (const auto& c : cases) {
    // Stored anew in each round, because the tid() call of the round before removed it.
    UIDeviceAPEX::saveTid(std::string("T3"), std::nullopt);
    defaults()->setObject(c.key, "clientKey");
    EXPECT_EQ(UIDeviceAPEX::tid(), std::nullopt) << c.what;
    // tid() must do more than answer nil: the stored tid and the unusable key both have to be
    // gone, so that neither is picked up later.
    EXPECT_EQ(keychain.objectForKey("tid"), std::nullopt) << c.what;
    EXPECT_TRUE(defaults()->objectForKey("clientKey").isNil()) << c.what;
  }
}

}  // namespace
