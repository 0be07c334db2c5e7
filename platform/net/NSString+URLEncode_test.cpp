// The platform text helpers and the device name table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "os/base/Describe.h"
#include "os/device/DeviceProfile.h"
#include "os/foundation/TestSupport.h"
#include "platform/net/DeveicePlatform.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"

namespace {

using S = NSString_URLEncode;

// A static member function has an ordinary function pointer type, so one table can mix the four
// validators. Each row's text doubles as the failure message. The rows sit at the edges of a rule,
// such as 10 digits instead of 11, or a trailing space after a valid number.
TEST(NSStringURLEncode, Validators) {
  struct Case {
    bool (*check)(const std::string&);
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {S::isTelephone, "13912345678", true},
      {S::isTelephone, "01012345678", true},
      {S::isTelephone, "1391234567", false},
      {S::isTelephone, "13912345678 ", false},
      {S::isTelephone, "15412345678", false},
      {S::isEmail, "Player.One@Example.COM", true},
      {S::isEmail, "a@b", false},
      {S::isEmail, "a@[127.0.0.1]", true},
      {S::isWeakPswd, "abc123", true},
      {S::isWeakPswd, "abcdef", false},
      {S::isWeakPswd, "a1", false},
      {S::isWeakPswd, "a1234567890123456789x", false},
      {S::isURL, "http://x.test/a?b", true},
      {S::isURL, "a_b://x", true},  // "_" lies between the two alphabets
      {S::isURL, "http:// x", false},
      {S::isURL, "://x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.expected) << c.text;

  // isNumber takes an os::Value, not a string, so that nil can be told from an empty text; it
  // therefore needs a table of its own.
  struct NumberCase {
    os::Value text;
    bool expected;
  };
  // The check looks at the characters and not at the shape of a number: "." and "1.2.3" pass,
  // while "-1" fails on its sign.
  for (const NumberCase& c :
       {NumberCase{os::Value(), false}, NumberCase{os::Value(""), false},
        NumberCase{os::Value("12.50"), true}, NumberCase{os::Value("."), true},
        NumberCase{os::Value("1.2.3"), true}, NumberCase{os::Value("12a"), false},
        NumberCase{os::Value("-1"), false}}) {
    EXPECT_EQ(S::isNumber(c.text), c.expected) << os::describe(c.text);
  }
}

TEST(NSStringURLEncode, DigestsEscapesAndTrimming) {
  EXPECT_EQ(S::md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The explicit length 7 keeps the NUL and "def" in the string; built from the literal alone it
  // would end at "abc" and the comparison would prove nothing.
  EXPECT_EQ(S::md5String(std::string("abc\0def", 7)), S::md5String("abc"));
  const unsigned char bytes[] = {0x00, 0x0f, 0xab};
  // 0x00 and 0x0f show that each byte keeps its leading zero: 00, 0f, ab.
  EXPECT_EQ(S::stringFromBytes(bytes, 3), "000fab");
  EXPECT_EQ(S::stringFromBytes(bytes, 0), "");
  EXPECT_EQ(S::stringFromBytes(bytes, -1), "");
  // "中" becomes the two bytes D6 D0, where UTF-8 would give three. "~" is escaped here, although
  // queryComponent leaves it alone.
  EXPECT_EQ(S::URLEncodedString("aZ0-._~ /&中"), "aZ0-._%7E%20%2F%26%D6%D0");
  EXPECT_EQ(S::URLEncodedString("😀"), "%94%39%FC%36");  // four GB 18030 bytes
  // Trimming stops at the first character that is no whitespace, and a newline counts as such
  // here: the last space goes, the "\n" before it stays.
  EXPECT_EQ(S::trimmedWhitespaceString("  a b\n "), "a b\n");
  EXPECT_EQ(S::trimmedWhitespaceAndNewlineString(" \n a b\n "), "a b");
  EXPECT_TRUE(S::isEmptyOrWhitespace(""));
  EXPECT_TRUE(S::isEmptyOrWhitespace(" \t "));
  EXPECT_FALSE(S::isEmptyOrWhitespace(" \n "));
  EXPECT_TRUE(
      S::isSignWithUserName(S::md5String("username=u1&appkey=k&logintime=100"), "u1", "k", "100"));
}

TEST(NSStringURLEncode, OrderNumbersAndTimes) {
  const std::string first = S::getOrderNumber();
  ASSERT_GE(first.size(), 14u);
  ASSERT_LE(first.size(), 17u);
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
  std::set<std::string> numbers;
  for (int i = 0; i < 50; ++i) numbers.insert(S::getOrderNumber());
  // The set drops repeats, so more than 40 entries from 50 calls allows up to 9 repeated numbers;
  // the test does not demand uniqueness.
  EXPECT_GT(numbers.size(), 40u);
  // Ten digits means whole seconds; a time in milliseconds would have 13.
  EXPECT_EQ(S::getNowTimeTimestamp().size(), 10u);
}

TEST(NSStringURLEncode, LayoutHelpers) {
  // Both fallbacks act at once: the empty text is measured as "无" and size 0 as 13, which the next
  // line spells out.
  const double none = S::getHeightWithText(os::Value(""), 200, 0);
  EXPECT_EQ(none, S::getHeightWithText(os::Value("无"), 200, 13));
  EXPECT_EQ(none, S::getHeightWithText(os::Value(), 200, -1));
  EXPECT_EQ(none, std::ceil(none));
  EXPECT_GT(S::getHeightWithText(os::Value(std::string(400, 'w')), 100, 13), none * 3);
  EXPECT_GT(S::getHeightWithText(os::Value("w"), 200, 30), none);

  auto font = os::text::Font::systemFontOfSize(20);
  const auto price = S::getPriceAttribute("￥12", font);
  EXPECT_EQ(price.string(), "￥12");
  EXPECT_EQ(price.attributeAtIndex(os::text::kFontAttributeName, 0).font(), font);
  // "￥" is a single character at index 0, so index 1 is the "1" and must carry no font.
  EXPECT_TRUE(price.attributeAtIndex(os::text::kFontAttributeName, 1).isNil());
  EXPECT_EQ(S::getPriceAttribute("", font).length(), 0u);
}

TEST(NSStringURLEncode, BundlePathsAndTheWebViewQuery) {
  os::foundation::testsupport::ScopedEnvironment env;
  EXPECT_EQ(S::getImagePath("icon.png"), "icon.png");
  // Without a ZURAR.bundle directory both helpers fall back to the main bundle; once it is created
  // they answer with the path inside it, without any reset in between.
  EXPECT_EQ(S::getBundlePath(), env.bundle());
  std::filesystem::create_directories(env.bundle() + "/ZURAR.bundle");
  EXPECT_EQ(S::getImagePath("icon.png"), "ZURAR.bundle/icon.png");
  EXPECT_EQ(S::getBundlePath(), env.bundle() + "/ZURAR.bundle");

  env.write("Bundle/MV.plist",
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
            R"(<key>MERIVO_GAMEID</key><string>10086</string></dict></plist>)");
  // The store is shared by the whole process. Dropping it here and at the end keeps the sid and
  // user name of one test out of another.
  ShareVale::distroyInstance();
  auto& store = ShareVale::sharedInstance();
  store.setSid(os::Value("s1"));
  store.setUserName(os::Value("p1"));
  const std::string sign = S::md5String("username=p1&appkey=bemk@!tav&logintime=1700000000");
  EXPECT_EQ(S::getWebViewURLArgumentAt(1700000000),
            "?gid=10086&gameid=10086&sid=s1&username=p1&logintime=1700000000&sign=" + sign +
                "&device=ios");
  // A name that would add parameters is escaped; the signature is over the
  // name itself.
  store.setUserName(os::Value("a&sid=x#y"));
  const std::string escaped = S::getWebViewURLArgumentAt(1700000000);
  // "&", "=" and "#" turn into %26, %3D and %23, so the name stays one value of the query.
  EXPECT_NE(escaped.find("&username=a%26sid%3Dx%23y&"), std::string::npos);
  EXPECT_NE(escaped.find(S::md5String("username=a&sid=x#y&appkey=bemk@!tav&logintime=1700000000")),
            std::string::npos);
  ShareVale::distroyInstance();
}

TEST(DeveicePlatform, NamesByTheFirstMatchingRule) {
  // The last two identifiers match no rule and come back unchanged, which is what a model the
  // table does not know yields.
  const std::pair<const char*, const char*> cases[] = {
      {"iPhone3,1", "iPhone 4"},  {"iPhone4,1", "iPhone 4S"}, {"iPhone5,2", "iPhone 5"},
      {"iPhone5,4", "iPhone 5C"}, {"iPhone6,2", "iPhone 5S"}, {"iPhone7,1", "iPhone 6 Plus"},
      {"iPhone7,2", "iPhone 6"},  {"x86_64", "Simulator"},    {"i386", "Simulator"},
      {"iPhone8,1", "iPhone8,1"}, {"iPhone4,2", "iPhone4,2"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(DeveicePlatform::platformForIdentifier(id), name);
  EXPECT_EQ(DeveicePlatform::platform(),
            DeveicePlatform::platformForIdentifier(os::device::DeviceProfile::current().model));
}

}  // namespace
