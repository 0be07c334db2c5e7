// The quick reader of reply bodies against the platform's JSON reader: what
// it reads comes out exactly as the platform reader's value (kinds, key
// order, mutability); what it leaves, the platform reader answers.
#include "rpc/RpcJsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "os/base/Describe.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "rpc/ZRRpcReply.h"
#include "rpc/ZRRpcUtils.h"

namespace {

using os::Value;

os::Data bytes(std::string_view text) { return os::Data(text.begin(), text.end()); }

// Equal kinds all the way down (Int, UInt and Double apart, -0.0 apart from
// 0.0), key order included, and the same mutability of containers.
::testing::AssertionResult same(const Value& a, const Value& b, const std::string& path = "$") {
  auto differ = [&](const std::string& what) {
    return ::testing::AssertionFailure()
           << path << ": " << what << " (" << os::describe(a) << " vs " << os::describe(b) << ")";
  };
  if (a.kind() != b.kind()) return differ("kinds differ");
  switch (a.kind()) {
    case Value::Kind::Bool:
      return a.asBool() == b.asBool() ? ::testing::AssertionSuccess() : differ("Booleans differ");
    case Value::Kind::Int:
      return a.asInt() == b.asInt() ? ::testing::AssertionSuccess() : differ("integers differ");
    case Value::Kind::UInt:
      return a.asUInt() == b.asUInt() ? ::testing::AssertionSuccess() : differ("integers differ");
    case Value::Kind::Double: {
      double x = a.asDouble(), y = b.asDouble();
      return std::memcmp(&x, &y, sizeof x) == 0 ? ::testing::AssertionSuccess()
                                                : differ("doubles differ");
    }
    case Value::Kind::String:
      return a.str() == b.str() ? ::testing::AssertionSuccess() : differ("texts differ");
    case Value::Kind::Array: {
      if (a.isMutableContainer() != b.isMutableContainer()) return differ("mutability differs");
      auto x = a.items(), y = b.items();
      if (x.size() != y.size()) return differ("counts differ");
      for (std::size_t i = 0; i < x.size(); ++i) {
        auto r = same(x[i], y[i], path + "[" + std::to_string(i) + "]");
        if (!r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    case Value::Kind::Dict: {
      if (a.isMutableContainer() != b.isMutableContainer()) return differ("mutability differs");
      auto x = a.entries(), y = b.entries();
      if (x.size() != y.size()) return differ("counts differ");
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first) return differ("keys differ at " + std::to_string(i));
        auto r = same(x[i].second, y[i].second, path + "." + x[i].first);
        if (!r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    default:
      return ::testing::AssertionSuccess();  // Nil, Null
  }
}

Value platform(const os::Data& data) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      data, os::foundation::kJSONReadingMutableContainers);
}

TEST(RpcJsonReaderTest, ReadsUsualRepliesAsThePlatformReaderDoes) {
  const std::string nested =
      std::string(RpcJsonReader::kMaxDepth, '[') + "1" + std::string(RpcJsonReader::kMaxDepth, ']');
  const char* texts[] = {
      "{\"resultStatus\":1000,\"result\":{\"success\":true,\"resultCode\":\"1000\","
      "\"token\":\"0123456789abcdef\",\"list\":[1,\"a\",null,false,{},[]]}}",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }\n ",
      "[]",
      "{\"a\":1,\"b\":2,\"a\":3}",  // a repeated key: its first place, its last value
      "{\"\":\"\",\"a\":{\"a\":{\"a\":[[[]]]}}}",
      // Numbers: integers that fit 64 bits signed, then unsigned, else doubles.
      "[0,-0,7,-7,9223372036854775807,9223372036854775808,-9223372036854775808,"
      "18446744073709551615,18446744073709551616,-9223372036854775809,"
      "123456789012345678901234567890]",
      "[1.5,-0.0,0.1,1e2,1E-2,-2.5e+3,0e100,1e-400,2.2250738585072014e-308,"
      "1.7976931348623157e308,3.141592653589793238462643383279]",
      // Escapes, \u escapes to UTF-8 (a surrogate pair to four bytes), NUL.
      "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0041\\u00e9\\u4E2D\\ud83d\\ude00\",\"a\\u0000b\","
      "\"\\uFFFF\\u07ff\\u0800\\uDBFF\\uDFFF\"]",
      "{\"\\u006bey\":\"v\",\"tab\\there\":1}",
      nested.c_str(),
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    os::Data data = bytes(text);
    std::optional<Value> quick = RpcJsonReader::read(data);
    ASSERT_TRUE(quick.has_value());
    Value expected = platform(data);
    ASSERT_FALSE(expected.isNil());
    EXPECT_TRUE(same(*quick, expected));
  }
}

TEST(RpcJsonReaderTest, LeavesEverythingElseToThePlatformReader) {
  const std::string tooDeep = std::string(RpcJsonReader::kMaxDepth + 1, '[') +
                              std::string(RpcJsonReader::kMaxDepth + 1, ']');
  struct Case {
    std::string text;
    bool platformReads;  // the platform reader's answer: a value, or an error
  } cases[] = {
      // Read by the platform reader.
      {"\xEF\xBB\xBF{\"a\":1}", true},                    // a byte-order mark
      {std::string("\xFF\xFE{\0}\0", 6), true},           // UTF-16 with its mark
      {"{\"memo\":\"\xE6\x9C\x8D\xE5\x8A\xA1\"}", true},  // raw UTF-8
      {tooDeep, true},
      // Errors of the platform reader.
      {"", false},
      {"   ", false},
      {"\"text\"", false},  // fragments
      {"5", false},
      {"null", false},
      {"{\"a\":}", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[1e]", false},
      {"[-]", false},
      {"[+1]", false},
      {"[1e400]", false},  // too big for a double
      {"{\"a\" 1}", false},
      {"{a:1}", false},
      {"[tru]", false},
      {"[nul]", false},
      {"[\"a\x01\"]", false},  // a control character
      {"[\"\\x\"]", false},    // an unknown escape
      {"[\"\\u12\"]", false},
      {"[\"\\udc00\"]", false},           // a lone low surrogate
      {"[\"\\ud800\"]", false},           // a lone high surrogate
      {"[\"\\ud800\\u0041\"]", false},    // a high surrogate without its low one
      {"[\"\xC3\x28\"]", false},          // bytes that are not UTF-8
      {"[\"\xC0\xAF\"]", false},          // an overlong form
      {"[\"\xED\xA0\x80\"]", false},      // an encoded surrogate
      {"[\"\xF4\x90\x80\x80\"]", false},  // beyond U+10FFFF
      {"[\"\xF1\"]", false},              // cut inside a sequence
      {"{} x", false},                    // garbage after the value
      {std::string("{}\0", 3), false},
      {"[\"open", false},
      {"{\"a\":1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    os::Data data = bytes(c.text);
    EXPECT_FALSE(RpcJsonReader::read(data).has_value());
    EXPECT_EQ(!platform(data).isNil(), c.platformReads);
  }
}

// The envelope of a reply is the same value whichever reader took the body;
// a body neither reads is the bad-format failure.
TEST(ZRRpcReplyTest, EnvelopeIsTheSameWhicheverReaderTakesTheBody) {
  auto response = os::net::HTTPURLResponse::make(os::URL::parse("http://127.0.0.1/mgw.htm"), 200,
                                                 os::net::HTTPHeaderFields());
  const char* bodies[] = {
      "{\"resultStatus\":1000,\"result\":{\"token\":\"t\",\"n\":[1,2.5]}}",  // quick
      "\xEF\xBB\xBF{\"resultStatus\":1000,\"result\":\"ok\"}",               // platform
      "{\"resultStatus\":3001,\"memo\":\"\xE5\xA4\xB1\xE8\xB4\xA5\"}",       // platform
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    os::ErrorPtr error;
    Value envelope = ZRRpcReply::parseEnvelope(response, std::string(body), bytes(body), &error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(same(envelope, platform(bytes(body))));
  }
  for (const char* body : {"{\"resultStatus\":1000,", "{\"a\":\"\\udc00\"}"}) {
    SCOPED_TRACE(body);
    os::ErrorPtr error;
    EXPECT_TRUE(
        ZRRpcReply::parseEnvelope(response, std::string(body), bytes(body), &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZRRpcErrorCodeBadFormat);
  }
}

}  // namespace
