// The security SDK end to end as the payment SDK uses it: initToken then
// getTokenResult at once, the device data reported over the real RPC client
// to the gateway stand-in on loopback, the record kept encrypted across a new
// launch, and a line of the error log uploaded by the next day's launch.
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
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;

class SecuritySdkE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    using namespace os::security;
    SecItemDelete(Value::dict({{kSecClass, kSecClassGenericPassword}}));
    ASSSecurityManager::resetForTesting();
    ASSCommon::setGatewayURLs(
        {gateway_.gatewayURL(), gateway_.gatewayURL(), gateway_.gatewayURL()});
  }
  void TearDown() override {
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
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

  Gateway gateway_;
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
  // Deleted after delivery: a further day's task uploads nothing more.
  ASSSecurityManager::resetForTesting();
  os::testing::useManualClock(os::dispatch::now() + 2 * 86400);
  userAgentCall();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return reports() == 3; }, 60));
  finishTasks();
  EXPECT_EQ(gateway_.requestsFor(Gateway::kErrorLogCollect).size(), 1u);
}

}  // namespace
