// The security SDK end to end as the payment SDK uses it: initToken then
// getTokenResult at once, the device data reported over the real RPC client
// to the gateway stand-in on loopback over TLS (its test authority trusted as
// an installed profile), the record kept encrypted across a new launch, and a
// line of the error log uploaded by the next day's launch.
#include <gtest/gtest.h>

#include <atomic>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSDemoHelper.h"
#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecureSdk.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "ZURAVLib/ZURAVDevice.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/security/SecItem.h"
#include "os/security/TrustedRoots.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;

class SecuritySdkE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    ASSERT_TRUE(os::security::TrustedRoots::add(gateway_.authorityCertificateDER()));
    using namespace os::security;
    SecItemDelete(Value::dict({{kSecClass, kSecClassGenericPassword}}));
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
    // As the application is configured at launch.
    ASSCommon::configureWithArguments({"--security-rpc-gateway=" + gateway_.gatewayURL()});
  }
  void TearDown() override {
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
    os::security::TrustedRoots::remove(gateway_.authorityCertificateDER());
    gateway_.stop();
  }
  // What the payment SDK does when it builds the cashier's user agent.
  ASSTokenResult userAgentCall() {
    ASSSecureSdk::initToken(0, Value::dict({{"tid", "TID-1"}, {"userid", ""}}));
    return ASSSecureSdk::getTokenResult();
  }
  void finishTasks() {
    ASSSecurityManager::sharedInstance().asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    ASSLogger::sharedInstance().waitUntilIdle();
  }
  std::size_t reports() { return gateway_.requestsFor(Gateway::kStaticDataReport).size(); }
  // Every request reached the gateway over TLS.
  void expectAllOverTLS() {
    for (const auto& r : gateway_.requests()) {
      EXPECT_TRUE(r.http.secure) << r.operationType;
      EXPECT_EQ(r.http.path, "/mgw.htm");
    }
  }

  Gateway gateway_{Gateway::tlsOptions()};
};

TEST_F(SecuritySdkE2ETest, TokenAcrossLaunchesAndLogUpload) {
  // First launch, nothing stored.
  const ASSTokenResult first = userAgentCall();
  ASSERT_TRUE(first.clientKey);
  EXPECT_EQ(first.clientKey->size(), 36u);
  EXPECT_EQ(first.vkeyid, first.clientKey);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() == 1; }, 60));
  finishTasks();
  const Value map = gateway_.lastRequestFor(Gateway::kStaticDataReport)->param(0)["dataMap"];
  EXPECT_EQ(map["ID4"].str(), ZURAVDevice::zurav());
  EXPECT_FALSE(map["ID4"].str().empty());
  const ASSTokenResult reported = ASSSecureSdk::getTokenResult();
  auto stored = VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kStorageAccount);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find(reported.vkeyid.value_or("?")), std::string::npos);

  // A line of the error log, today.
  ASSDemoHelper::presentErrorOnDemo("payment failed");
  finishTasks();

  // Next launch, within 24 hours: answered at once, nothing sent.
  ASSSecurityManager::resetForTesting();
  os::testing::useManualClock(os::dispatch::now() + 3600);
  const ASSTokenResult second = userAgentCall();
  EXPECT_EQ(second.vkeyid, reported.vkeyid);
  EXPECT_EQ(second.vkeyidToken, reported.vkeyidToken);
  finishTasks();
  EXPECT_EQ(reports(), 1u);
  EXPECT_TRUE(gateway_.requestsFor(Gateway::kErrorLogCollect).empty());

  // The next day's launch reports again and uploads yesterday's log once.
  ASSSecurityManager::resetForTesting();
  os::testing::useManualClock(os::dispatch::now() + 86400);
  userAgentCall();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() == 2; }, 60));
  finishTasks();
  auto uploads = gateway_.requestsFor(Gateway::kErrorLogCollect);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(uploads[0].errorLog["error"].str().find(",payment failed,"), std::string::npos);
  EXPECT_EQ(ASSCommon::getRPCURL(), gateway_.gatewayURL());
  EXPECT_EQ(ASSCommon::getRPCURL().rfind("https://", 0), 0u);
  // Deleted after delivery: a further day's task uploads nothing more.
  ASSSecurityManager::resetForTesting();
  os::testing::useManualClock(os::dispatch::now() + 2 * 86400);
  userAgentCall();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() == 3; }, 60));
  finishTasks();
  EXPECT_EQ(gateway_.requestsFor(Gateway::kErrorLogCollect).size(), 1u);
  expectAllOverTLS();
}

// The online gateway is reached over TLS only: an address configured with
// plain HTTP and another path is used as https://host:port/mgw.htm, and a
// server whose certificate is not trusted gets nothing accepted from it.
TEST_F(SecuritySdkE2ETest, TheOnlineGatewayIsReachedOverTLSOnly) {
  const std::string port = std::to_string(gateway_.http().port());
  ASSCommon::configureWithArguments({"--security-rpc-gateway=http://127.0.0.1:" + port + "/rpc"});
  EXPECT_EQ(ASSCommon::gatewayURLs().online, gateway_.gatewayURL());
  const ASSTokenResult first = userAgentCall();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() == 1; }, 60));
  finishTasks();
  const ASSTokenResult reported = ASSSecureSdk::getTokenResult();
  EXPECT_NE(reported.vkeyid, first.vkeyid);
  expectAllOverTLS();

  // A gateway whose authority is not trusted: the handshake fails, nothing
  // reaches it, nothing is stored.
  Gateway untrusted(Gateway::tlsOptions());
  ASSERT_TRUE(untrusted.start());
  ASSCommon::configureWithArguments({"--security-rpc-gateway=" + untrusted.gatewayURL()});
  using namespace os::security;
  SecItemDelete(Value::dict({{kSecClass, kSecClassGenericPassword}}));
  ASSSecurityManager::resetForTesting();
  std::atomic<bool> done{false};
  ASSSecureSdk::initToken(0, Value::dict({{"tid", "TID-1"}}),
                          [&](const ASSTokenResult&) { done = true; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }, 60));
  finishTasks();
  EXPECT_EQ(untrusted.requestCount(), 0u);
  EXPECT_FALSE(ASSSecurityManager::sharedInstance().modelCache());
  const ASSTokenResult fallback = ASSSecureSdk::getTokenResult();
  EXPECT_EQ(fallback.vkeyid, fallback.clientKey);
  untrusted.stop();
}

}  // namespace
