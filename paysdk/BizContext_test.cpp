/*
 * Checks the default members, the merge with an order's own object, and the way the field is added
 * to quoted and plain orders. The results depend on two things outside BizContext, the "zid_type"
 * user default and the bundle path, which some tests change before they build a context. JSON with
 * several members is mostly parsed back and compared by member, so those checks do not depend on
 * member order.
 */
#include "paysdk/BizContext.h"

#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/foundation/Environment.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/PaySDKTestSupport_test.h"

namespace {

using os::Value;
using paysdk::testsupport::PaySDKTest;

Value json(const std::string& text) {
  return os::foundation::JSONSerialization::JSONObjectWithData(os::Data(text.begin(), text.end()));
}

class BizContextTest : public PaySDKTest {
 protected:
  // The default object as the order carries it (compact JSON).
  std::string defaults_() const { return BizContext::getBizContext(); }
};

TEST_F(BizContextTest, DefaultMembersDescribeTheSDKAndTheHost) {
  Value dict = BizContext().getBizContextDict();
  // The whole dictionary is compared, so this also proves that "sc" is absent while no request
  // type is stored. The last two values come from the fixture's host bundle.
  EXPECT_EQ(dict, Value::dict({{"appkey", "1181444698315112"},
                               {"ty", "ios_lite"},
                               {"sv", "h.a.3.5.7"},
                               {"an", "com.example.game"},
                               {"av", "27"}}));
  // Compact JSON, no white space.
  EXPECT_EQ(json(BizContext().description()), dict);
  // A search for a space is enough because none of the default values contains one.
  EXPECT_FALSE(os::containsString(BizContext().description(), " "));

  // "sc" only while the stored request type is "urlpay".
  defaults()->setObject(Value("urlpay"), "zid_type");
  EXPECT_EQ(BizContext().getBizContextDict()["sc"], Value("h5tonative"));
  defaults()->setObject(Value("pay"), "zid_type");
  // The dictionary is built anew on each call, so a changed request type shows at once.
  EXPECT_TRUE(BizContext().getBizContextDict()["sc"].isNil());
}

TEST_F(BizContextTest, HostWithoutInformationGivesEmptyNameAndVersion) {
  // A bundle without an information dictionary: both present and empty.
  env_.write("Bare/Contents.txt", "");
  // The path applies to the whole process, and the next call for the main bundle reads the
  // information from there.
  os::foundation::Environment::setBundlePath(env_.root() + "/Bare");
  Value dict = BizContext().getBizContextDict();
  EXPECT_EQ(dict["an"], Value(""));
  EXPECT_EQ(dict["av"], Value(""));
  // An information dictionary without them: both absent.
  env_.write("Named/Info.plist",
             paysdk::testsupport::plist("<key>CFBundleName</key><string>Game</string>"));
  os::foundation::Environment::setBundlePath(env_.root() + "/Named");
  dict = BizContext().getBizContextDict();
  EXPECT_TRUE(dict["an"].isNil());
  EXPECT_TRUE(dict["av"].isNil());
}

TEST_F(BizContextTest, MergeLetsTheOrderWinAndRefusesWhatDoesNotParse) {
  BizContext context;
  EXPECT_FALSE(context.getBizContextWithExBizContext(""));
  // Neither this text nor the array below contains a brace, so the pattern finds nothing and no
  // JSON is parsed.
  EXPECT_FALSE(context.getBizContextWithExBizContext("bizcontext=none"));
  EXPECT_FALSE(context.getBizContextWithExBizContext("bizcontext=[1,2]"));
  // A nested object is cut at its first "}" and does not parse.
  EXPECT_FALSE(context.getBizContextWithExBizContext("bizcontext={\"a\":{\"b\":1}}"));

  // The field name, the outer quotes and the trailing words lie outside the braces and are
  // ignored.
  auto merged = context.getBizContextWithExBizContext(
      "bizcontext=\"{\"appkey\":\"own\",\"extra\":\"x\"}\" trailing");
  ASSERT_TRUE(merged);
  Value object = json(*merged);
  EXPECT_EQ(object["appkey"], Value("own"));
  EXPECT_EQ(object["extra"], Value("x"));
  EXPECT_EQ(object["ty"], Value("ios_lite"));
  EXPECT_EQ(object["an"], Value("com.example.game"));
}

TEST_F(BizContextTest, AppendAddsOrMergesTheField) {
  // The defaults are taken once, before the cases, so nothing in the loop may change the request
  // type or the bundle.
  const std::string d = defaults_();
  struct Case {
    const char* what;
    std::string order;
    std::string expected;
  } cases[] = {
      {"quoted, none yet", "a=\"1\"&b=\"2\"", "a=\"1\"&b=\"2\"&bizcontext=\"" + d + "\""},
      {"plain, none yet: raw JSON", "a=1&b=2", "a=1&b=2&bizcontext=" + d},
      {"the only field, no separator", "bizcontext={\"appkey\":\"x\"}",
       "bizcontext={\"appkey\":\"x\"}"},
      {"nested object: the field is dropped", "a=1&bizcontext={\"n\":{\"m\":1}}&b=2", "a=1&b=2"},
      {"quoted, first field, nested", "bizcontext=\"{\"n\":{\"m\":1}}\"&a=\"1\"", "a=\"1\""},
  };
  // In the plain nested case the whole field is cut first, leaving a=1&b=2; then the merge sees
  // only {"n":{"m":1} and fails, so nothing is appended. The quoted nested case is cut from the
  // start and also loses the "&" left in front of a="1".
  for (const auto& c : cases) {
    EXPECT_EQ(BizContext::appendBizContextIntoOrderStr(c.order), c.expected) << c.what;
  }
}

TEST_F(BizContextTest, AppendCutsTheOwnFieldAndReappendsItMerged) {
  // Quoted layout, field in the middle: cut with its "&" and closing quote.
  std::string quoted = BizContext::appendBizContextIntoOrderStr(
      "a=\"1\"&bizcontext=\"{\"appkey\":\"mine\"}\"&c=\"3\"");
  // The order's own field does not keep its place: it leaves the middle and comes back after the
  // last field.
  const std::string prefix = "a=\"1\"&c=\"3\"&bizcontext=\"";
  ASSERT_TRUE(os::hasPrefix(quoted, prefix)) << quoted;
  ASSERT_TRUE(os::hasSuffix(quoted, "\""));
  // The extra 1 takes off the closing quote, leaving the bare JSON.
  Value merged = json(quoted.substr(prefix.size(), quoted.size() - prefix.size() - 1));
  EXPECT_EQ(merged["appkey"], Value("mine"));
  EXPECT_EQ(merged["sv"], Value("h.a.3.5.7"));

  // Plain layout, percent-escaped field at the start: merged and escaped again.
  std::string escaped = os::stringByAddingPercentEncodingWithAllowedCharacters(
      "{\"appkey\":\"mine\",\"ty\":\"web\"}", os::CharacterSet::fromCharacters("abc"));
  // With only a, b and c allowed, nearly every character of the object arrives escaped, so the
  // merge cannot succeed without unescaping first.
  std::string plain = BizContext::appendBizContextIntoOrderStr("bizcontext=" + escaped + "&a=1");
  // %7B%22 is an opening brace and a quote, the start of the escaped object.
  ASSERT_TRUE(os::hasPrefix(plain, "a=1&bizcontext=%7B%22")) << plain;
  auto back =
      os::stringByRemovingPercentEncoding(plain.substr(std::string("a=1&bizcontext=").size()));
  ASSERT_TRUE(back);
  Value object = json(*back);
  EXPECT_EQ(object["appkey"], Value("mine"));
  EXPECT_EQ(object["ty"], Value("web"));
  EXPECT_EQ(object["an"], Value("com.example.game"));
  // RFC 3986 reserved characters stay as they are.
  EXPECT_TRUE(os::containsString(plain, "%22:%22")) << plain;
  EXPECT_TRUE(os::containsString(plain, ",")) << plain;

  // A plain field that is not escaped at all merges the same way.
  std::string raw = BizContext::appendBizContextIntoOrderStr("a=1&bizcontext={\"appkey\":\"m\"}");
  // The field went in as raw JSON and comes out escaped, unlike the defaults added to a plain
  // order, which stay raw.
  EXPECT_TRUE(os::hasPrefix(raw, "a=1&bizcontext=%7B")) << raw;
}

TEST_F(BizContextTest, UrlPayOrdersCarryTheH5Mark) {
  defaults()->setObject(Value("urlpay"), "zid_type");
  // This order has no field of its own, so the defaults are added as raw JSON and the mark can be
  // searched for without unescaping.
  std::string order = BizContext::appendBizContextIntoOrderStr("a=1");
  EXPECT_TRUE(os::containsString(order, "\"sc\":\"h5tonative\"")) << order;
}

}  // namespace
