// The page stand-in reads back what the host escapes.
#include "tests/servers/GamePage.h"

#include <gtest/gtest.h>

#include "channel/JavaScriptEscaping.h"
#include "game/ViewController.h"

namespace {

TEST(GamePageTest, ReadsBackEveryEscapedText) {
  const std::vector<std::string> texts = {
      "",
      "plain",
      "it's a \"quote\"",
      "back\\slash \\' \\n",
      "line\nfeed\r\ncarriage",
      "sep\xE2\x80\xA8par\xE2\x80\xA9",
      "</script><script>alert(1)</script>",
      std::string("ctl\0\x01\x1F\x7F", 8),
      "中文 emoji \xF0\x9F\x98\x80",
      "{\"msg\":\"O'Neil\\nsecond line\"}",
  };
  for (const auto& text : texts) {
    std::string script = ViewController::callbackScript(text);
    auto back = GamePage::callbackArgument(script);
    ASSERT_TRUE(back) << script;
    EXPECT_EQ(*back, text);
  }
}

TEST(GamePageTest, RefusesLiteralsThatWouldBreakTheScript) {
  for (const char* body :
       {"a'b", "a\nb", "a\rb", "a\xE2\x80\xA8", "a\\", "\\x4", "\\u12G4", "\\1"}) {
    EXPECT_FALSE(GamePage::unescapeSingleQuotedLiteral(body)) << body;
  }
  EXPECT_FALSE(GamePage::callbackArgument("CallbackFromIOS('a');evil()"));
  EXPECT_FALSE(GamePage::callbackArgument("CallbackFromIOS(\"a\")"));
  EXPECT_EQ(GamePage::unescapeSingleQuotedLiteral("\\u4e2d\\ud83d\\ude00\\x41\\/"),
            std::string("中\xF0\x9F\x98\x80"
                        "A/"));
}

}  // namespace
