#include "channel/ZELTServerConfig.h"

#include <gtest/gtest.h>

namespace {

class ZELTServerConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { config().reset(); }
  static ZELTServerConfig& config() { return ZELTServerConfig::sharedInstance(); }
};

TEST_F(ZELTServerConfigTest, AddressesAreBasePlusPath) {
  EXPECT_EQ(config().channelSDKServerURL(), "");
  config().setChannelSDKServerURL("https://sdk.example.test/api");
  config().setChannelGameServerURL("https://game.example.test/");
  EXPECT_EQ(config().channelSDKServerURL(), "https://sdk.example.test/api/");
  EXPECT_EQ(config().channelSDKURL("login/index"), "https://sdk.example.test/api/login/index");
  EXPECT_EQ(config().channelGameURL("/menu/new?game_id=1"),
            "https://game.example.test/menu/new?game_id=1");
  // The plain-HTTP base follows the game server unless set.
  EXPECT_EQ(config().channelGamePlainURL("freevideogift/index"),
            "http://game.example.test/freevideogift/index");
  config().setChannelGamePlainServerURL("http://video.example.test:8080");
  EXPECT_EQ(config().channelGamePlainURL("freevideogift/get"),
            "http://video.example.test:8080/freevideogift/get");
}

TEST_F(ZELTServerConfigTest, ConfigurationDictionaryAndCommandLine) {
  config().configureWithDictionary(os::Value::dict({
      {ZELTServerConfig::kChannelSDKServerURLKey, "http://127.0.0.1:1000"},
      {ZELTServerConfig::kChannelGameServerURLKey, 5},  // not a text: ignored
  }));
  EXPECT_EQ(config().channelSDKServerURL(), "http://127.0.0.1:1000/");
  EXPECT_EQ(config().channelGameServerURL(), "");

  config().configureWithArguments({"app", "--channel-game-server", "http://127.0.0.1:2000",
                                   "--channel-sdk-server=http://127.0.0.1:3000/", "--other",
                                   "--channel-game-plain-server"});
  EXPECT_EQ(config().channelGameServerURL(), "http://127.0.0.1:2000/");
  EXPECT_EQ(config().channelSDKServerURL(), "http://127.0.0.1:3000/");
  EXPECT_EQ(config().channelGamePlainServerURL(), "http://127.0.0.1:2000/");
}

}  // namespace
