/*
 * Runs tables of texts through the text operations and compares exact results. Most rows are also
 * put through the older names, which must agree with the current ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/NSString+MVExtension.h"
#include "platform/net/NSString+MVExtensionDeprecated_v_2_5_16.h"

namespace {

using Ext = NSString_MVExtension;
using Older = NSString_MVExtensionDeprecated_v_2_5_16;

TEST(NSStringMVExtension, TextOperations) {
  struct Case {
    const char* text;
    const char* underline;
    const char* camel;
    const char* lower;
    const char* upper;
  };
  // "a__b_" splits into a, two empty parts and b, and the empty ones vanish in camel form. É takes
  // two bytes: the underline form, being ASCII only, leaves it alone, while the first-character
  // change lowers it whole.
  const std::vector<Case> cases = {
      {"", "", "", "", ""},
      {"userName", "user_name", "userName", "userName", "UserName"},
      {"user_name", "user_name", "userName", "user_name", "User_name"},
      {"URLString", "_u_r_l_string", "URLString", "uRLString", "URLString"},
      {"_id", "_id", "Id", "_id", "_id"},
      {"a__b_", "a__b_", "aB", "a__b_", "A__b_"},
      {"Éa", "Éa", "Éa", "éa", "Éa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Ext::mk_underlineFromCamel(c.text), c.underline);
    EXPECT_EQ(Ext::mk_camelFromUnderline(c.text), c.camel);
    EXPECT_EQ(Ext::mk_firstCharLower(c.text), c.lower);
    EXPECT_EQ(Ext::mk_firstCharUpper(c.text), c.upper);
    EXPECT_EQ(Older::underlineFromCamel(c.text), c.underline);
    EXPECT_EQ(Older::camelFromUnderline(c.text), c.camel);
    EXPECT_EQ(Older::firstCharLower(c.text), c.lower);
    EXPECT_EQ(Older::firstCharUpper(c.text), c.upper);
  }
}

TEST(NSStringMVExtension, PureIntegers) {
  for (const char* yes : {"12", " 12", "-3", "+4", "0"}) {
    EXPECT_TRUE(Ext::mk_isPureInt(yes)) << yes;
    EXPECT_TRUE(Older::isPureInt(yes)) << yes;
  }
  // "12 " fails because white space is skipped only in front; "-" and " " fail because no digit
  // follows.
  for (const char* no : {"", "12a", "a12", "1.5", "12 ", "-", " "}) {
    EXPECT_FALSE(Ext::mk_isPureInt(no)) << no;
  }
}

TEST(NSStringMVExtension, URLsArePercentEscaped) {
  struct Case {
    const char* text;
    const char* url;  // nullptr: no URL
  };
  // Escaping goes by UTF-8 byte, so 图 turns into the three escapes %E5%9B%BE. The "%20" already in
  // a text stays as it is and is not escaped again.
  const std::vector<Case> cases = {
      {"http://a.b/c?d=1&e=2#f", "http://a.b/c?d=1&e=2#f"},
      {"http://a.b/my file.png", "http://a.b/my%20file.png"},
      {"http://a.b/图片.png", "http://a.b/%E5%9B%BE%E7%89%87.png"},
      {"http://a.b/x%20y", "http://a.b/x%20y"},
      {"http://a.b/{x}|\"", "http://a.b/%7Bx%7D%7C%22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Ext::mk_url(c.text);
    // The URL is dereferenced next, so nullptr has to end the test here.
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->absoluteString(), c.url);
    EXPECT_EQ(Older::url(c.text)->absoluteString(), c.url);
  }
  // A "%" that escapes nothing is kept, so the text is no URL.
  EXPECT_EQ(Ext::mk_url("http://a.b/100%"), nullptr);
  EXPECT_EQ(Ext::mk_url(""), nullptr);
}

}  // namespace
