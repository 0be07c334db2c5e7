/*
 * Pins down the exact output of the string helpers, mostly through tables of input and expected
 * result. The random helper is checked by its length, its alphabet and the spread of its
 * characters, since its text differs from call to call.
 */
#include <gtest/gtest.h>

#include <set>

#include "paysdk/NSString+APEX.h"

namespace {

using os::Value;

TEST(NSStringAPEXTest, UrlStrWithUnencodeKeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"a b\n\"{}", "a%20b%0A%22%7B%7D"},
      {"支付", "%E6%94%AF%E4%BB%98"},
      // A pretty-printed JSON text: quotes, braces, spaces and line breaks.
      {"{\n  \"k\" : \"v\"\n}", "%7B%0A%20%20%22k%22%20%3A%20%22v%22%0A%7D"},
  };
  // Escaping works on bytes, not characters: each of the two Chinese characters takes three bytes
  // in UTF-8 and so becomes three escapes.
  for (const auto& c : cases) EXPECT_EQ(NSStringAPEX::urlStrWithUnencode(c.in), c.out) << c.in;
}

TEST(NSStringAPEXTest, RandomNumWithCountDrawsFromDigitsAndLowerCaseLetters) {
  EXPECT_EQ(NSStringAPEX::randomNumWithCount(0), "");
  std::string ten = NSStringAPEX::randomNumWithCount(10);
  EXPECT_EQ(ten.size(), 10u);
  std::set<char> seen;
  // 200 texts of 30 characters make 6000 draws from 36 characters, about 167 for each, so a
  // missing character points to a broken generator and not to bad luck.
  for (int i = 0; i < 200; ++i) {
    for (char c : NSStringAPEX::randomNumWithCount(30)) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 36u) << "every character of the alphabet turns up";
  // Two draws in the same instant differ (no clock-seeded generator).
  EXPECT_NE(NSStringAPEX::randomNumWithCount(24), NSStringAPEX::randomNumWithCount(24));
}

TEST(NSStringAPEXTest, ParseOrderReadsFieldsAndDropsQuotes) {
  // Nil in gives nil out, while the empty text in the table gives an empty dictionary; callers can
  // tell the two apart.
  EXPECT_TRUE(NSStringAPEX::parseOrder(Value()).isNil());
  struct Case {
    std::string order;
    Value fields;
  } cases[] = {
      {"", Value::dict()},
      {"a=1&b=2", Value::dict({{"a", "1"}, {"b", "2"}})},
      {"a=\"1\"&b=\"x\"", Value::dict({{"a", "1"}, {"b", "x"}})},
      // A value holding "=" keeps only the text before it.
      {"sign=abc=def&c=3", Value::dict({{"sign", "abc"}, {"c", "3"}})},
      // Empty keys or values, and parts without "=", are left out.
      {"=1&b=&c&d=\"\"&e=5", Value::dict({{"e", "5"}})},
      // Later fields replace earlier ones.
      {"a=1&a=2", Value::dict({{"a", "2"}})},
  };
  // In the row that keeps only e, the first part has no key, b has no value, c has no "=", and d
  // is empty once its quotes are removed.
  for (const auto& c : cases) {
    EXPECT_EQ(NSStringAPEX::parseOrder(Value(c.order)), c.fields) << c.order;
  }
}

TEST(NSStringAPEXTest, ObjectWithStringParsesMutableJSONOrAnswersNil) {
  Value object = NSStringAPEX::objectWithString(Value("{\"a\":[1,2]}"));
  ASSERT_TRUE(object.isDict());
  // Mutability is part of the contract here, unlike MMPTools::dictFromData, which gives immutable
  // containers.
  EXPECT_TRUE(object.isMutableContainer());
  EXPECT_EQ(object["a"].count(), 2u);
  EXPECT_TRUE(NSStringAPEX::objectWithString(Value()).isNil());
  EXPECT_TRUE(NSStringAPEX::objectWithString(Value("{oops")).isNil());
  // The number 12 would be valid JSON as text, but the argument itself is not a string.
  EXPECT_TRUE(NSStringAPEX::objectWithString(Value(12)).isNil());
}

}  // namespace
