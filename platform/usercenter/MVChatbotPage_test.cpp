/*
 * Checks how the address is put together and which hosts count as configured. The fixture writes
 * an MV.plist into the test environment's bundle, and the host, which outlives each test, is
 * cleared afterwards.
 */
#include "platform/usercenter/MVChatbotPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/foundation/TestSupport.h"

namespace {

class MVChatbotPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XML entity stands for a plain ampersand, so sysNum reads "sys 1&2" and must come out as
    // "sys%201%262".
    std::ofstream(std::filesystem::path(env_.bundle()) / "MV.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>sysNum</key><string>sys 1&amp;2</string>
<key>sourceId</key><string>77</string>
</dict></plist>)";
  }
  void TearDown() override { MVChatbotPage::setHost(""); }

  os::foundation::testsupport::ScopedEnvironment env_;
};

TEST_F(MVChatbotPageTest, AddressFromTheHostAndTheDeploymentValues) {
  EXPECT_FALSE(MVChatbotPage::isConfigured());
  EXPECT_EQ(MVChatbotPage::address(), "");
  MVChatbotPage::configureWithArguments({"--other", "--chatbot-page-host", "127.0.0.1:8443"});
  EXPECT_TRUE(MVChatbotPage::isConfigured());
  EXPECT_EQ(MVChatbotPage::address(),
            "https://127.0.0.1:8443/webchatbot/h5chat.html?sysNum=sys%201%262&sourceId=77"
            "&lang=zh_CN");
}

TEST_F(MVChatbotPageTest, PlaceholderHostsAreNotConfigured) {
  struct Case {
    os::Value info;
    std::vector<std::string> arguments;
    bool configured;
  };
  // The second case shows an argument replacing the dictionary's placeholder, the last that the
  // placeholder ending is matched whatever its letter case.
  const Case cases[] = {
      {os::Value::dict({{"ChatbotPageHost", "chatbot.invalid"}}), {}, false},
      {os::Value::dict({{"ChatbotPageHost", "chatbot.invalid"}}),
       {"--chatbot-page-host=127.0.0.1:1"},
       true},
      {os::Value::dict({{"ChatbotPageHost", "kf.example.com"}}), {}, true},
      {os::Value::dict(), {"--chatbot-page-host", "x.INVALID"}, false},
  };
  for (const auto& c : cases) {
    // Without this reset the last case, whose dictionary is empty, would start from the host of
    // the case before.
    MVChatbotPage::setHost("");
    MVChatbotPage::configureWithDictionary(c.info);
    MVChatbotPage::configureWithArguments(c.arguments);
    EXPECT_EQ(MVChatbotPage::isConfigured(), c.configured) << MVChatbotPage::host();
  }
}

}  // namespace
