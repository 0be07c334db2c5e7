/*
 * Checks how addresses are stored, joined, replaced and judged as placeholders. The tests share
 * the one process-wide instance, and the fixture empties it after each of them, so a test can
 * begin by expecting "". Within a test the steps build on each other: later settings replace or
 * add to earlier ones, so their order matters.
 */
#include "channel/ZELTServerConfig.h"

#include <gtest/gtest.h>

namespace {

class ZELTServerConfigTest : public ::testing::Test {
 protected:
  // Runs even when a test has failed, so leftover addresses cannot upset the next one.
  void TearDown() override { config().reset(); }
  // Being static, it can be called from a lambda that captures nothing, as the last test does.
  static ZELTServerConfig& config() { return ZELTServerConfig::sharedInstance(); }
};

TEST_F(ZELTServerConfigTest, AddressesAreBasePlusPath) {
  EXPECT_EQ(config().channelSDKServerURL(), "");
  // One base is given without its final "/" and the other with it; both must end up with exactly
  // one.
  config().setChannelSDKServerURL("https://sdk.example.test/api");
  config().setChannelGameServerURL("https://game.example.test/");
  EXPECT_EQ(config().channelSDKServerURL(), "https://sdk.example.test/api/");
  EXPECT_EQ(config().channelSDKURL("login/index"), "https://sdk.example.test/api/login/index");
  EXPECT_EQ(config().channelGameURL("/menu/new?game_id=1"),
            "https://game.example.test/menu/new?game_id=1");
  // The plain-HTTP base follows the game server unless set.
  EXPECT_EQ(config().channelGamePlainURL("freevideogift/index"),
            "http://game.example.test/freevideogift/index");
  // A plain address of its own takes over from the derived one, and its port survives the join.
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

  // Covers both flag forms, an unknown argument and a flag left without a value. The SDK address
  // from the dictionary is replaced, port 1000 giving way to 3000.
  config().configureWithArguments({"app", "--channel-game-server", "http://127.0.0.1:2000",
                                   "--channel-sdk-server=http://127.0.0.1:3000/", "--other",
                                   "--channel-game-plain-server"});
  EXPECT_EQ(config().channelGameServerURL(), "http://127.0.0.1:2000/");
  EXPECT_EQ(config().channelSDKServerURL(), "http://127.0.0.1:3000/");
  EXPECT_EQ(config().channelGamePlainServerURL(), "http://127.0.0.1:2000/");
}

TEST_F(ZELTServerConfigTest, VoucherPageHostIsReachedOverPlainHTTP) {
  EXPECT_EQ(config().voucherPageURL("128voucher/index.html"), "");
  EXPECT_FALSE(config().isVoucherPageHostConfigured());
  config().configureWithDictionary(
      os::Value::dict({{ZELTServerConfig::kVoucherPageHostKey, "voucher-page.invalid"}}));
  // A placeholder host still yields a full address; only the configured check turns it down.
  EXPECT_EQ(config().voucherPageURL("128voucher/index.html?os_type=2"),
            "http://voucher-page.invalid/128voucher/index.html?os_type=2");
  EXPECT_FALSE(config().isVoucherPageHostConfigured());  // the shipped placeholder
  // The "/" after the port is dropped when the host is stored, and the one before the path when
  // the two are joined, so a single "/" is left between them.
  config().configureWithArguments({"--voucher-page-host", "127.0.0.1:4000/"});
  EXPECT_EQ(config().voucherPageHost(), "127.0.0.1:4000");
  EXPECT_EQ(config().voucherPageURL("/128voucher/index.html"),
            "http://127.0.0.1:4000/128voucher/index.html");
  EXPECT_TRUE(config().isVoucherPageHostConfigured());
  config().configureWithArguments({"--voucher-page-host=vouchers.example.test"});
  EXPECT_EQ(config().voucherPageURL("x"), "http://vouchers.example.test/x");
  config().reset();
  EXPECT_EQ(config().voucherPageHost(), "");
}

TEST_F(ZELTServerConfigTest, PlaceholderAddresses) {
  struct Case {
    const char* url;
    bool placeholder;
  };
  // The false rows with "invalid" in them show that only the last label of the host counts: not an
  // earlier label, not a longer label that starts with it, and not the path.
  const Case cases[] = {
      {"", true},
      {"  ", true},
      {"https://game.invalid/game/index.html", true},
      {"https://channel-sdk.invalid/api/", true},
      {"http://CHANNEL-GAME.INVALID:8080/api/", true},
      {"https://sdk.invalid./api/", true},  // written with the root label
      {"https://invalid/", true},
      {"login/index", true},  // no host: nothing to talk to
      {"http://127.0.0.1:4000/", false},
      {"https://invalid.example.test/api/", false},
      {"https://sdk.invalidated.test/", false},
      {"https://sdk.example.test/invalid/", false},
  };
  for (const auto& c : cases) {
    // The address is printed on failure because the loop carries on and the rows share this one
    // check.
    EXPECT_EQ(ZELTServerConfig::isPlaceholderAddress(c.url), c.placeholder) << c.url;
  }
}

TEST_F(ZELTServerConfigTest, UnconfiguredServersNameTheirFlags) {
  // Joins flag and address into one text per server, so a single comparison checks which servers
  // are listed, their order and their addresses. A missing address leaves the flag with a trailing
  // space.
  auto names = [] {
    std::vector<std::string> out;
    for (const auto& server : config().unconfiguredServers()) {
      out.push_back(std::string(server.flag) + " " + server.url);
    }
    return out;
  };
  // Nothing set: all three are missing.
  EXPECT_EQ(names(), (std::vector<std::string>{"--channel-sdk-server ", "--channel-game-server ",
                                               "--channel-game-plain-server "}));

  // The shipped defaults are placeholders; the plain address follows the game server's.
  config().configureWithDictionary(os::Value::dict({
      {ZELTServerConfig::kChannelSDKServerURLKey, "https://channel-sdk.invalid/api/"},
      {ZELTServerConfig::kChannelGameServerURLKey, "https://channel-game.invalid/api/"},
  }));
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "--channel-sdk-server https://channel-sdk.invalid/api/",
                         "--channel-game-server https://channel-game.invalid/api/",
                         "--channel-game-plain-server http://channel-game.invalid/api/"}));
  // Must be a copy: front() refers into a temporary vector that is gone after this statement.
  const auto first = config().unconfiguredServers().front();
  EXPECT_STREQ(first.key, ZELTServerConfig::kChannelSDKServerURLKey);
  EXPECT_STREQ(first.name, "channel SDK server");

  // A configured game server carries the plain address along with it.
  config().configureWithArguments({"--channel-game-server=http://127.0.0.1:2000"});
  // Setting the game server removes two entries at once, its own and the plain one derived from
  // it, and leaves the SDK server.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"--channel-sdk-server https://channel-sdk.invalid/api/"}));
  config().configureWithArguments({"--channel-sdk-server", "http://127.0.0.1:3000"});
  EXPECT_TRUE(names().empty());
  // A plain address of its own that is a placeholder is reported by itself.
  config().setChannelGamePlainServerURL("http://channel-game.invalid/api/");
  // The game server is still configured here, but the plain address set by hand hides the derived
  // one and is judged alone.
  EXPECT_EQ(
      names(),
      (std::vector<std::string>{"--channel-game-plain-server http://channel-game.invalid/api/"}));
}

}  // namespace
