// The quick path of JSON reading against the full reader: what it reads comes
// out exactly as the full reader's value under every reading option (kinds,
// key order, repeated keys, mutability of containers); what it leaves, the
// full reader answers (a value or its error).
#include "os/foundation/JSONFastReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/foundation/JSONFullReader.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/JSONValueTesting_test.h"

namespace os::foundation {
namespace {

using jsontest::identicalJSONValues;

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

std::optional<Value> quick(const Data& data, std::uint32_t options) {
  return JSONFastReader::read(data.data(), data.size(), options);
}

const std::uint32_t kEveryOptions[] = {
    0,
    kJSONReadingMutableContainers,
    kJSONReadingMutableLeaves,
    kJSONReadingFragmentsAllowed,
    kJSONReadingMutableContainers | kJSONReadingMutableLeaves | kJSONReadingFragmentsAllowed,
};

TEST(JSONFastReader, ReadsTheUsualTextAsTheFullReaderDoes) {
  const std::string nested = std::string(JSONFastReader::kMaxDepth, '[') + "1" +
                             std::string(JSONFastReader::kMaxDepth, ']');
  // Members pending on every level while an inner object has more members
  // than the reader's stack keeps room for (the stack moves meanwhile).
  std::string wide = "{\"a\":{\"b\":\"x\",\"c\":{";
  for (int i = 0; i < 5000; ++i) {
    wide += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
  }
  wide += "},\"d\":\"y\"},\"e\":{\"f\":1}}";
  const std::string texts[] = {
      "{\"resultStatus\":1000,\"result\":{\"success\":true,\"resultCode\":\"1000\","
      "\"token\":\"0123456789abcdef\",\"list\":[1,\"a\",null,false,{},[]]}}",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }\n ",
      "[]",
      "{}",
      "\xEF\xBB\xBF{\"a\":1}",  // a byte-order mark
      // Repeated keys: the first place, the last value (below and above the
      // size at which a dictionary indexes its keys).
      "{\"a\":1,\"b\":2,\"a\":3}",
      "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,"
      "\"k9\":9,\"k3\":[3],\"k9\":{\"k9\":9},\"k0\":null}",
      "{\"\":\"\",\"a\":{\"a\":{\"a\":[[[]]]}}}",
      // Numbers: integers that fit 64 bits signed, then unsigned, else doubles.
      "[0,-0,7,-7,9223372036854775807,9223372036854775808,-9223372036854775808,"
      "18446744073709551615,18446744073709551616,-9223372036854775809,"
      "123456789012345678901234567890]",
      "[1.5,-0.0,0.1,1e2,1E-2,-2.5e+3,0e100,1e-400,2.2250738585072014e-308,4.9e-324,"
      "3.141592653589793238462643383279,1e300,1e-99999999999,"
      "0.000000000000000000000000000001e300]",
      "[" + std::string(300, '9') + "]",  // the longest integer part read here
      // Escapes, \u escapes to UTF-8 (a surrogate pair to four bytes), NUL.
      "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0041\\u00e9\\u4E2D\\ud83d\\ude00\",\"a\\u0000b\","
      "\"\\uFFFF\\u07ff\\u0800\\uDBFF\\uDFFF\"]",
      "{\"\\u006bey\":\"v\",\"tab\\there\":1}",
      // Text as it is: two, three and four bytes, the edges of each range.
      "{\"memo\":\"\xE6\x9C\x8D\xE5\x8A\xA1\xE5\xA4\xB1\xE8\xB4\xA5 \xF0\x9F\x98\x80\","
      "\"\xE9\x94\xAE\":\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
      "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"}",
      "[\"mixed \\u00e9\xC3\xA9\\n\xE4\xB8\xAD\"]",
      nested,
      wide,
  };
  for (const std::string& text : texts) {
    for (std::uint32_t options : kEveryOptions) {
      SCOPED_TRACE(::testing::PrintToString(text) + " options " + std::to_string(options));
      Data data = bytes(text);
      std::optional<Value> fast = quick(data, options);
      ASSERT_TRUE(fast.has_value());
      ErrorPtr error;
      Value full = JSONFullReader::read(data, options, &error);
      ASSERT_FALSE(full.isNil()) << describe(error ? Value(error) : Value());
      EXPECT_TRUE(identicalJSONValues(*fast, full));
      EXPECT_TRUE(identicalJSONValues(JSONSerialization::JSONObjectWithData(data, options), full));
    }
  }
}

TEST(JSONFastReader, ReadContainersChangeAsTheFullReadersDo) {
  // The same changes, through the storages of the containers read (small and
  // indexed dictionaries, an array), answer and end as on the full reader's
  // containers; a value taken out before a change sees it.
  std::string many = "{";
  for (int i = 0; i < 12; ++i)
    many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  many += "}";
  const Data data =
      bytes("{\"small\":{\"a\":1,\"b\":[1,2]},\"list\":[{\"x\":\"y\"},2,3],\"many\":" + many + "}");
  auto change = [](const Value& root) {
    std::vector<bool> answers;
    const auto small = root["small"].dictStorage();
    answers.push_back(small->set("c", Value(3)));
    answers.push_back(small->remove("a"));
    answers.push_back(small->set("b", Value("replaced")));
    const auto list = root["list"].arrayStorage();
    answers.push_back(list->insert(0, Value("first")));
    answers.push_back(list->removeAt(2));
    answers.push_back(list->replaceAt(1, Value::null()));
    const auto indexed = root["many"].dictStorage();
    answers.push_back(indexed->set("k3", Value("again")));
    answers.push_back(indexed->set("k99", Value(99)));
    answers.push_back(indexed->remove("k0"));
    answers.push_back(root.dictStorage()->set("top", Value(true)));
    return answers;
  };
  for (std::uint32_t options : kEveryOptions) {
    if (options & kJSONReadingFragmentsAllowed) continue;
    SCOPED_TRACE(options);
    std::optional<Value> fast = quick(data, options);
    ASSERT_TRUE(fast.has_value());
    Value full = JSONFullReader::read(data, options, nullptr);
    const Value small = (*fast)["small"];
    const std::vector<bool> answers = change(*fast);
    EXPECT_EQ(answers, change(full));
    EXPECT_TRUE(identicalJSONValues(*fast, full));
    const bool isMutable = (options & kJSONReadingMutableContainers) != 0;
    EXPECT_EQ(small["c"], isMutable ? Value(3) : Value());
    EXPECT_EQ((*fast)["many"]["k99"], isMutable ? Value(99) : Value());
  }
}

TEST(JSONFastReader, ReadsScalarsAtTheTopOnlyWithFragmentsAllowed) {
  for (const char* text : {"\"text\"", " 42 ", "-0.5e3", "18446744073709551615", "null", "true",
                           "false", "\"\xE4\xB8\xAD\\u6587\"", "\xEF\xBB\xBF\"after a mark\""}) {
    SCOPED_TRACE(text);
    Data data = bytes(text);
    EXPECT_FALSE(quick(data, kJSONReadingMutableContainers).has_value());
    ErrorPtr error;
    EXPECT_TRUE(JSONSerialization::JSONObjectWithData(data, 0, &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kJSONReadCorruptError);

    std::optional<Value> fast = quick(data, kJSONReadingFragmentsAllowed);
    ASSERT_TRUE(fast.has_value());
    EXPECT_TRUE(identicalJSONValues(
        *fast, JSONFullReader::read(data, kJSONReadingFragmentsAllowed, nullptr)));
  }
}

TEST(JSONFastReader, LeavesEverythingElseToTheFullReader) {
  const std::string tooDeep = std::string(JSONFastReader::kMaxDepth + 1, '[') +
                              std::string(JSONFastReader::kMaxDepth + 1, ']');
  struct Case {
    std::string text;
    bool fullReads;  // the full reader's answer: a value, or an error
  } cases[] = {
      // Read by the full reader.
      {std::string("\xFF\xFE{\0}\0", 6), true},  // UTF-16 with its mark
      {std::string("\xFE\xFF\0[\0]", 6), true},
      {tooDeep, true},
      {"[1e301]", true},  // near a double's range
      {"[1.7976931348623157e308]", true},
      {"[" + std::string(301, '1') + "]", true},  // a long integer part
      // Errors of the full reader.
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF", false},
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
      {"[0e400]", false},
      {"[1.8e308]", false},
      {"[" + std::string(310, '1') + "]", false},
      {"{\"a\" 1}", false},
      {"{a:1}", false},
      {"[tru]", false},
      {"[nul]", false},
      {"[\"a\x01\"]", false},  // a control character
      {"[\"\\x\"]", false},    // an unknown escape
      {"[\"\\u12\"]", false},
      {"[\"\\udc00\"]", false},           // a lone low surrogate
      {"{\"\\ude24\":1}", false},         // ... in a key
      {"[\"\\ud800\"]", false},           // a lone high surrogate
      {"[\"\\ud800\\u0041\"]", false},    // a high surrogate without its low one
      {"[\"\xC3\x28\"]", false},          // bytes that are not UTF-8
      {"[\"\xC0\xAF\"]", false},          // an overlong form
      {"[\"\xE0\x80\xAF\"]", false},      // an overlong form of three bytes
      {"[\"\xED\xA0\x80\"]", false},      // an encoded surrogate
      {"[\"\xF4\x90\x80\x80\"]", false},  // beyond U+10FFFF
      {"[\"\xF8\x88\x80\x80\x80\"]", false},
      {"[\"\x80\"]", false},  // a continuation byte alone
      {"[\"\xF1\"]", false},  // cut inside a sequence
      {"[\"\xE4\xB8\"]", false},
      {"{\"\xFF\":1}", false},  // ... in a key
      {"{} x", false},          // garbage after the value
      {std::string("{}\0", 3), false},
      {"[1] [2]", false},
      {"[\"open", false},
      {"{\"a\":1", false},
      {"[", false},
  };
  for (const auto& c : cases) {
    for (std::uint32_t options : kEveryOptions) {
      SCOPED_TRACE(::testing::PrintToString(c.text) + " options " + std::to_string(options));
      Data data = bytes(c.text);
      EXPECT_FALSE(quick(data, options).has_value());
      ErrorPtr error;
      Value read = JSONSerialization::JSONObjectWithData(data, options, &error);
      EXPECT_EQ(!read.isNil(), c.fullReads);
      EXPECT_EQ(error != nullptr, !c.fullReads);
      if (error) {
        EXPECT_EQ(error->code(), kJSONReadCorruptError);
      }
    }
  }
}

}  // namespace
}  // namespace os::foundation
