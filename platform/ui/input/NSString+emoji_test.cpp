#include <gtest/gtest.h>

#include "platform/ui/input/NSString+emoji.h"

namespace {

TEST(NSStringEmoji, EmojiAndEscapedTextConvertBothWays) {
  struct Case {
    const char* image;
    const char* text;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\xA0", "\\uD83D\\uDE20"},                        // U+1F620
      {"\xF0\x9F\x98\x89", "\\uD83D\\uDE09"},                        // U+1F609
      {"\xE4\xBD\xA0\xE5\xA5\xBD", "\\u4F60\\u597D"},                // 你好
      {"ok \xF0\x9F\x98\x81!", "ok \\uD83D\\uDE01!"},                // mixed
      {"plain text, no backslashes", "plain text, no backslashes"},  // unchanged
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NSString_emoji::emojiText(c.image), c.text);
    EXPECT_EQ(NSString_emoji::emojiImage(c.text), c.image);
    EXPECT_EQ(NSString_emoji::emojiImage(*NSString_emoji::emojiText(c.image)), c.image);
  }
}

TEST(NSStringEmoji, MalformedInputGivesNone) {
  const char* bad[] = {
      "\\uD83D",           // half of a pair
      "\\uDE20\\uD83D",    // the halves swapped
      "\\uD83",            // cut short
      "\\q",               // not an escape of this encoding
      "\xF0\x9F\x98\xA0",  // an emoji is not ASCII: not readable as escaped text
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(NSString_emoji::emojiImage(text));
  }
  EXPECT_FALSE(NSString_emoji::emojiText("\xC3")) << "not UTF-8";
}

}  // namespace
