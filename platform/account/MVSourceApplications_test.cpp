/*
 * Checks how bundle values and command-line flags combine into the configured senders, and which
 * senders are accepted afterwards. The table test applies the dictionary and then the arguments
 * and compares both getters; the other test asks the two sender questions before and after
 * configuring. The configuration is static, so the fixture clears it after each test.
 */
#include "platform/account/MVSourceApplications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os::Value;

class MVSourceApplicationsTest : public ::testing::Test {
 protected:
  void TearDown() override { MVSourceApplications::resetForTesting(); }
};

TEST_F(MVSourceApplicationsTest, TheBundleSetsTheSendersAndFlagsWin) {
  struct Case {
    const char* name;
    Value info;
    std::vector<std::string> arguments;
    std::string wallet;
    std::vector<std::string> platform;
  };
  // In the bundle row the number 7 is dropped while reading the array and the empty text while
  // storing it, which leaves two identifiers. The flags row uses both spellings, a separate value
  // and one after "=".
  const std::vector<Case> cases = {
      {"nothing", Value(), {}, "", {}},
      {"bundle",
       Value::dict({{"WalletAppBundleID", "com.vedize.wallet"},
                    {"PlatformAppBundleIDs", Value::array({"com.box", "", 7, "com.box2"})}}),
       {},
       "com.vedize.wallet",
       {"com.box", "com.box2"}},
      {"values of another kind change nothing",
       Value::dict({{"WalletAppBundleID", 5}, {"PlatformAppBundleIDs", "com.box"}}),
       {},
       "",
       {}},
      {"flags over the bundle",
       Value::dict({{"WalletAppBundleID", "com.plist.wallet"},
                    {"PlatformAppBundleIDs", Value::array({"com.plist.box"})}}),
       {"--wallet-app-bundle-id", "com.flag.wallet", "--platform-app-bundle-ids=a,,b"},
       "com.flag.wallet",
       {"a", "b"}},
      {"the last flag",
       Value(),
       {"--wallet-app-bundle-id=one", "--wallet-app-bundle-id=two"},
       "two",
       {}},
      {"a flag without its value", Value(), {"--wallet-app-bundle-id"}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset a row would inherit the senders of the one before, since absent or
    // unusable values change nothing.
    MVSourceApplications::resetForTesting();
    MVSourceApplications::configureWithDictionary(c.info);
    MVSourceApplications::configureWithArguments(c.arguments);
    EXPECT_EQ(MVSourceApplications::walletAppBundleID(), c.wallet);
    EXPECT_EQ(MVSourceApplications::platformAppBundleIDs(), c.platform);
  }
}

TEST_F(MVSourceApplicationsTest, AnUnnamedSenderIsTakenANamedOneMustBeConfigured) {
  // Nothing configured: only the unnamed.
  EXPECT_TRUE(MVSourceApplications::isWalletReturnSender(""));
  EXPECT_FALSE(MVSourceApplications::isWalletReturnSender("com.vedize.wallet"));
  EXPECT_TRUE(MVSourceApplications::isQuickLoginSender(""));
  EXPECT_FALSE(MVSourceApplications::isQuickLoginSender("com.box"));

  MVSourceApplications::configureWithArguments(
      {"--wallet-app-bundle-id=com.vedize.wallet", "--platform-app-bundle-ids=com.box,com.box2"});
  EXPECT_TRUE(MVSourceApplications::isWalletReturnSender("com.vedize.wallet"));
  // One character more than the configured identifier: a matching beginning is not enough.
  EXPECT_FALSE(MVSourceApplications::isWalletReturnSender("com.vedize.wallet2"));
  // The two lists are separate, so a platform application is no wallet, and the last check shows
  // the reverse.
  EXPECT_FALSE(MVSourceApplications::isWalletReturnSender("com.box"));
  EXPECT_TRUE(MVSourceApplications::isQuickLoginSender("com.box2"));
  // The whole flag text is no identifier, which shows that the list was split.
  EXPECT_FALSE(MVSourceApplications::isQuickLoginSender("com.box,com.box2"));
  EXPECT_FALSE(MVSourceApplications::isQuickLoginSender("com.vedize.wallet"));
}

}  // namespace
