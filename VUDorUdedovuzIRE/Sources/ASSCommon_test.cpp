#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/base/Value.h"

namespace {

using os::Value;

class GatewayConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSCommon::resetForTesting(); }
  void TearDown() override { ASSCommon::resetForTesting(); }
};

TEST_F(GatewayConfigurationTest, UnconfiguredEveryModeNamesAPlaceholderHost) {
  EXPECT_FALSE(ASSCommon::isConfigured());
  for (std::int32_t mode : {0, 1, 2, 3, 4}) {
    ASSCommon::setupEnvironmentMode(mode);
    const std::string url = ASSCommon::getRPCURL();
    EXPECT_TRUE(ASSCommon::isPlaceholderAddress(url)) << mode << " " << url;
    EXPECT_NE(url.find("/mgw.htm"), std::string::npos) << mode;
  }
  ASSCommon::setupEnvironmentMode(0);
  EXPECT_EQ(ASSCommon::getRPCURL().rfind("https://", 0), 0u);
  ASSCommon::setupEnvironmentMode(2);
  EXPECT_EQ(ASSCommon::getRPCURL().rfind("http://", 0), 0u);
}

TEST_F(GatewayConfigurationTest, PlaceholderAddresses) {
  const struct {
    const char* url;
    bool placeholder;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"not a url", true},
      {"https://security-rpc-gateway.invalid/mgw.htm", true},
      {"http://GATEWAY.INVALID./mgw.htm", true},
      {"http://invalid/mgw.htm", true},
      {"http://127.0.0.1:8080/mgw.htm", false},
      {"https://gateway.invalid.example/mgw.htm", false},
      {"http://notinvalid/mgw.htm", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ASSCommon::isPlaceholderAddress(c.url), c.placeholder) << c.url;
  }
}

TEST_F(GatewayConfigurationTest, BundleKeysThenFlagsSetEachGateway) {
  const ASSCommon::GatewayURLs placeholders = ASSCommon::defaultGatewayURLs();
  ASSCommon::configureWithDictionary(
      Value::dict({{"SecurityRPCGatewayURL", "https://127.0.0.1:1/mgw.htm"},
                   {"SecurityRPCTestGateway1URL", 5},  // not a text: ignored
                   {"SecurityRPCTestGateway2URL", "http://127.0.0.1:2/mgw.htm"}}));
  ASSCommon::GatewayURLs urls = ASSCommon::gatewayURLs();
  EXPECT_EQ(urls.online, "https://127.0.0.1:1/mgw.htm");
  EXPECT_EQ(urls.firstTest, placeholders.firstTest);
  EXPECT_EQ(urls.secondTest, "http://127.0.0.1:2/mgw.htm");
  EXPECT_TRUE(ASSCommon::isConfigured());

  // Both flag forms; a flag without its value at the end changes nothing.
  // The online gateway goes over HTTPS whatever scheme it was given.
  ASSCommon::configureWithArguments({"--security-rpc-gateway=http://127.0.0.1:3/mgw.htm",
                                     "--security-rpc-test-gateway-1", "http://127.0.0.1:4/mgw.htm",
                                     "--other", "--security-rpc-test-gateway-2"});
  urls = ASSCommon::gatewayURLs();
  EXPECT_EQ(urls.online, "https://127.0.0.1:3/mgw.htm");
  EXPECT_EQ(urls.firstTest, "http://127.0.0.1:4/mgw.htm");
  EXPECT_EQ(urls.secondTest, "http://127.0.0.1:2/mgw.htm");
  ASSCommon::setupEnvironmentMode(2);
  EXPECT_EQ(ASSCommon::getServerHost(), "127.0.0.1");

  // An empty text forgets the address: not configured.
  ASSCommon::configureWithArguments({"--security-rpc-gateway="});
  EXPECT_EQ(ASSCommon::gatewayURLs().online, "");
  EXPECT_FALSE(ASSCommon::isConfigured());
}

// The online gateway (every mode but 2 and 3) is used only as
// "https://host[:port]/mgw.htm", whichever way it is set; an address that
// cannot be made so is refused, logged, and leaves it unconfigured. The test
// gateways keep their plain-HTTP addresses as given.
TEST_F(GatewayConfigurationTest, TheOnlineGatewayIsHTTPSOnItsOwnPath) {
  const struct {
    const char* given;
    const char* used;  // "" refused
  } cases[] = {
      {"http://127.0.0.1:3/mgw.htm", "https://127.0.0.1:3/mgw.htm"},
      {"https://gw.example", "https://gw.example/mgw.htm"},
      {"HTTP://gw.example:8443/other/path?sid=1#top", "https://gw.example:8443/mgw.htm"},
      {"https://user:secret@gw.example/mgw.htm", "https://gw.example/mgw.htm"},
      {"http://[::1]:8/x", "https://[::1]:8/mgw.htm"},
      {"  https://gw.example/mgw.htm\n", "https://gw.example/mgw.htm"},
      {"ftp://gw.example/mgw.htm", ""},
      {"file:///mgw.htm", ""},
      {"javascript:alert(1)", ""},
      {"gw.example/mgw.htm", ""},
      {"https:///mgw.htm", ""},
  };
  for (const auto& c : cases) {
    const bool refused = std::string(c.used).empty();
    for (const bool viaFlag : {true, false}) {
      ASSCommon::resetForTesting();
      os::testing::LogCapture log;
      if (viaFlag) {
        ASSCommon::configureWithArguments({std::string("--security-rpc-gateway=") + c.given});
      } else {
        ASSCommon::setGatewayURLs({c.given, "http://t1.example/mgw.htm", "http://t2.example/x"});
      }
      const ASSCommon::GatewayURLs urls = ASSCommon::gatewayURLs();
      EXPECT_EQ(urls.online, c.used) << c.given << (viaFlag ? " (flag)" : " (set)");
      EXPECT_EQ(ASSCommon::isConfigured(), !refused) << c.given;
      EXPECT_EQ(log.contains("security RPC gateway"), refused) << c.given;
      for (std::int32_t mode : {0, 1, -1}) {
        ASSCommon::setupEnvironmentMode(mode);
        EXPECT_EQ(ASSCommon::getRPCURL(), c.used) << c.given << " mode " << mode;
      }
      if (!viaFlag) {
        ASSCommon::setupEnvironmentMode(2);
        EXPECT_EQ(ASSCommon::getRPCURL(), "http://t1.example/mgw.htm");
        ASSCommon::setupEnvironmentMode(3);
        EXPECT_EQ(ASSCommon::getRPCURL(), "http://t2.example/x");
      }
    }
  }
}

}  // namespace
