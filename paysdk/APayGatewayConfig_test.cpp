// The gateways' addresses from the bundle and the command line.
#include "paysdk/APayGatewayConfig.h"

#include <gtest/gtest.h>

#include "os/base/Log.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/net/APayNetwork.h"

namespace {

using os::Value;

struct APayGatewayConfigTest : ::testing::Test {
  ~APayGatewayConfigTest() override { APayGatewayConfig::resetForTesting(); }
};

TEST_F(APayGatewayConfigTest, PlaceholdersUntilConfiguredThenFlagsWinOverTheBundle) {
  APayGatewayConfig::resetForTesting();
  auto missing = APayGatewayConfig::unconfiguredGateways();
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_STREQ(missing[0].flag, "--cashier-gateway");
  EXPECT_EQ(missing[0].url, "https://cashier-gateway.invalid/mgw.htm");
  EXPECT_STREQ(missing[1].flag, "--pay-log-gateway");
  EXPECT_EQ(missing[1].url, "https://pay-log-gateway.invalid/sdklog.do");

  APayGatewayConfig::configureWithDictionary(
      Value::dict({{"CashierGatewayURL", Value("https://bundle.example/mgw.htm")},
                   {"PayLogGatewayURL", Value(7)},
                   {"WalletAppStoreHost", Value("apps.example")}}));
  EXPECT_EQ(APayNetwork::defaultURL(), "https://bundle.example/mgw.htm");
  EXPECT_EQ(APayProcessor::logGatewayURL(), "https://pay-log-gateway.invalid/sdklog.do");
  EXPECT_EQ(APayProcessor::walletDownloadURL(),
            "https://apps.example/cn/app/zhi-fu-bao-qian-bao-qiang/id333206289?mt=8");

  APayGatewayConfig::configureWithArguments({"--cashier-gateway", "https://127.0.0.1:5/mgw.htm",
                                             "--pay-log-gateway=https://127.0.0.1:6/x",
                                             "--wallet-app-store-host=apps.test"});
  EXPECT_EQ(APayNetwork::defaultURL(), "https://127.0.0.1:5/mgw.htm");
  EXPECT_EQ(APayProcessor::logGatewayURL(), "https://127.0.0.1:6/sdklog.do");
  EXPECT_EQ(APayProcessor::appStoreHost(), "apps.test");
  EXPECT_TRUE(APayGatewayConfig::unconfiguredGateways().empty());

  EXPECT_TRUE(APayGatewayConfig::isPlaceholderAddress(""));
  EXPECT_TRUE(APayGatewayConfig::isPlaceholderAddress("https://x.INVALID/mgw.htm"));
  EXPECT_FALSE(APayGatewayConfig::isPlaceholderAddress("https://invalid.example/mgw.htm"));
}

TEST_F(APayGatewayConfigTest, GatewayAddressesKeepOnlyTheirHostAndPort) {
  struct Case {
    const char* configured;
    const char* cashier;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://127.0.0.1:5/mgw.htm", "https://127.0.0.1:5/mgw.htm"},
      {"http://gw.example/mgw.htm", "https://gw.example/mgw.htm"},
      {"https://gw.example:8443/other/path.do?x=1#top", "https://gw.example:8443/mgw.htm"},
      {"https://user:secret@gw.example/mgw.htm", "https://gw.example/mgw.htm"},
      {"http://[::1]:9/x", "https://[::1]:9/mgw.htm"},
      {"ftp://files.example", "https://files.example/mgw.htm"},
      {"", nullptr},
      {"not a url", nullptr},
      {"/mgw.htm", nullptr},
      {"file:///etc/passwd", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    APayGatewayConfig::resetForTesting();
    APayNetwork::setDefaultURL("https://before.example/mgw.htm");
    os::testing::LogCapture log;
    APayGatewayConfig::configureWithDictionary(
        Value::dict({{"CashierGatewayURL", Value(c.configured)}}));
    if (c.cashier) {
      EXPECT_EQ(APayNetwork::defaultURL(), c.cashier);
      EXPECT_FALSE(log.contains("refused"));
    } else {
      EXPECT_EQ(APayNetwork::defaultURL(), "https://before.example/mgw.htm") << "kept";
      EXPECT_TRUE(log.contains("cashier gateway address"));
      EXPECT_TRUE(log.contains("--cashier-gateway"));
    }
  }
  // A refused flag leaves the bundle's address in force.
  APayGatewayConfig::resetForTesting();
  os::testing::LogCapture log;
  APayGatewayConfig::configureWithDictionary(
      Value::dict({{"CashierGatewayURL", Value("https://bundle.example/mgw.htm")}}));
  APayGatewayConfig::configureWithArguments({"--cashier-gateway=127.0.0.1:5"});
  EXPECT_EQ(APayNetwork::defaultURL(), "https://bundle.example/mgw.htm");
  EXPECT_TRUE(log.contains("refused"));
}

}  // namespace
