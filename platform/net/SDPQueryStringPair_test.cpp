#include "platform/net/SDPQueryStringPair.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"

namespace {

TEST(SDPQueryStringTest, TextsOfTheTable) {
  struct Case {
    os::Value parameters;
    std::string query;
  };
  const Case cases[] = {
      {os::Value::dict({{"b", 2}, {"a", 1}}), "a=1&b=2"},
      {os::Value::dict({{"user", os::Value::dict({{"name", "x"}, {"id", 5}})}}),
       "user%5Bid%5D=5&user%5Bname%5D=x"},
      {os::Value::dict({{"list", os::Value::array({"x", "y"})}}), "list%5B%5D=x&list%5B%5D=y"},
      {os::Value::dict({{"q", "a b+c"}}), "q=a%20b%2Bc"},
      {os::Value::dict({{"k", os::Value::null()}}), "k"},
      // Keys in text order: "10" before "9", upper case before lower case.
      {os::Value::dict({{"9", 1}, {"10", 2}, {"b", 3}, {"B", 4}}), "10=2&9=1&B=4&b=3"},
      {os::Value::dict({{"s", os::Value::set({"b", "a"})}}), "s=a&s=b"},
      {os::Value::dict({{"t", true}, {"d", 1.5}}), "d=1.5&t=1"},
      {os::Value::dict({{"kept", "-._~/?"}, {"gone", ":#[]@!$&'()*+,;="}}),
       "gone=%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D&kept=-._~/?"},
      {os::Value::dict({{"zh", "中文"}}), "zh=%E4%B8%AD%E6%96%87"},
      {os::Value::dict({}), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SDPQueryStringForParameters(c.parameters), c.query) << os::describe(c.parameters);
}

TEST(SDPQueryStringTest, WholeCharactersAreEscapedAcrossTheFiftyUnitRuns) {
  // 49 ASCII units then an emoji (a surrogate pair at units 49 and 50).
  std::string text(49, 'a');
  text += "\xF0\x9F\x98\x80";  // U+1F600
  text += "e\xCC\x81";         // e and a combining acute accent
  EXPECT_EQ(SDPEscapedQueryComponent(text), std::string(49, 'a') + "%F0%9F%98%80e%CC%81");
  // A lone surrogate (as its three bytes) and other broken bytes: U+FFFD.
  EXPECT_EQ(SDPEscapedQueryComponent("x\xED\xA0\x80y"), "x%EF%BF%BDy");
  EXPECT_EQ(SDPEscapedQueryComponent("\xFF"), "%EF%BF%BD");
  EXPECT_EQ(SDPEscapedQueryComponent("\xC3"), "%EF%BF%BD");  // truncated sequence
}

TEST(SDPQueryStringTest, PairsOfNestedValuesInOrder) {
  auto pairs = SDPQueryPairsForValue(
      os::Value(),
      os::Value::dict({{"a", os::Value::array({os::Value::dict({{"y", 1}, {"x", 2}})})}}));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(os::describe(pairs[0].field()), "a[][x]");
  EXPECT_EQ(pairs[0].URLEncodedStringValue(), "a%5B%5D%5Bx%5D=2");
  EXPECT_EQ(os::describe(pairs[1].field()), "a[][y]");
}

}  // namespace
