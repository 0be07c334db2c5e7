/*
 * Checks JSON reading and writing through the public calls alone, so either reader may answer a
 * given text. Two small helpers turn strings into data and back, and most tests run tables of
 * cases through them. Covered are refused input and its errors, the kind and exact value of
 * numbers, strings, options and encodings, the exact text written, and values that must survive a
 * round trip. Tables put the case's text or name in the trace, so a failure inside a loop shows
 * which case it was.
 */
#include "os/foundation/JSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "os/base/Describe.h"
#include "os/base/URL.h"

namespace os::foundation {
namespace {

// Builds the data from the string's full length, so embedded NULs and invalid bytes reach the
// reader.
Value read(const std::string& text, std::uint32_t options = 0, ErrorPtr* error = nullptr) {
  return JSONSerialization::JSONObjectWithData(os::Data(text.begin(), text.end()), options, error);
}

// A refusal becomes "<failed>", which is not JSON, so a comparison with expected text fails
// visibly instead of reading an empty optional.
std::string write(const Value& v, std::uint32_t options = 0, ErrorPtr* error = nullptr) {
  auto data = JSONSerialization::dataWithJSONObject(v, options, error);
  return data ? std::string(data->begin(), data->end()) : std::string("<failed>");
}

TEST(JSONSerialization, MalformedInputAnswersNilWithAnError) {
  // Far beyond the 512 levels allowed, so a reader that recursed without a limit would be likely
  // to exhaust the stack.
  const std::string deep(100000, '[');
  const char* cases[] = {
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":}",
      "{\"a\" 1}",
      "{'a':1}",
      "{a:1}",
      "[1 2]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[NaN]",
      "[Infinity]",
      "[1e999]",
      "[\"unterminated]",
      "[\"bad escape \\x\"]",
      "[\"\\ud800 lone\"",
      "[\"\\udc00 lone low\"]",
      "{\"\\ude24\":1}",
      "[\"raw \x01 control\"]",
      "[\"\xff\xfe invalid utf-8\"]",
      "[true false]",
      "[tru]",
      "[null] trailing",
      "[1]]",
      "\"fragment\"",  // not allowed without the option
      "42",
  };
  // Each text must give nil and a filled error with the right domain, code and a non-empty reason;
  // nil alone would not tell the caller what went wrong.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ErrorPtr error;
    EXPECT_TRUE(read(text, 0, &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
    EXPECT_EQ(error->code(), kJSONReadCorruptError);
    EXPECT_FALSE(error->userInfo()["NSDebugDescription"].str().empty());
  }
  // A text that ends inside a UTF-8 sequence is refused without reading past
  // its end (long enough that the bytes sit on the heap, where AddressSanitizer
  // sees an over-read).
  for (const char* end : {"\xF1", "\xF1\x80", "\xF1\x80\x80", "\xE4", "\xE4\xB8", "\xC3"}) {
    // Each ending begins a sequence of two, three or four bytes and stops early: \xF1 announces
    // four, so even \xF1\x80\x80 lacks one.
    std::string text = "[\"a string long enough for the heap " + std::string(end);
    os::Data data(text.begin(), text.end());
    // Asks for no spare capacity, since a read into unused capacity could go unnoticed.
    data.shrink_to_fit();
    ErrorPtr error;
    EXPECT_TRUE(JSONSerialization::JSONObjectWithData(data, 0, &error).isNil());
    EXPECT_TRUE(error);
  }
  ErrorPtr error;
  EXPECT_TRUE(read(deep, 0, &error).isNil()) << "deep nesting is refused, not a stack overflow";
  EXPECT_TRUE(error);
  // The length of 7 is given because the constructor without it would stop at the NUL and leave
  // "[1]", which is valid.
  EXPECT_TRUE(read(std::string("[1]\0[2]", 7), 0, &error).isNil()) << "an embedded NUL is garbage";
}

// Walks the borders between the kinds: 2^63-1 is the last Int, 2^63 to 2^64-1 are UInt, and 2^64
// becomes a Double. A fraction or exponent makes a Double even of a whole number, as with 1.0 and
// 1e2.
TEST(JSONSerialization, NumbersKeepTheirKind) {
  Value v = read(
      "[0, -1, 9223372036854775807, -9223372036854775808, 9223372036854775808,"
      " 18446744073709551615, 18446744073709551616, 1.5, 1.0, 1e2, -0.0, true, false, null]");
  ASSERT_TRUE(v.isArray());
  struct Case {
    std::size_t index;
    Value::Kind kind;
  };
  const Case cases[] = {
      {0, Value::Kind::Int},    {1, Value::Kind::Int},     {2, Value::Kind::Int},
      {3, Value::Kind::Int},    {4, Value::Kind::UInt},    {5, Value::Kind::UInt},
      {6, Value::Kind::Double}, {7, Value::Kind::Double},  {8, Value::Kind::Double},
      {9, Value::Kind::Double}, {10, Value::Kind::Double}, {11, Value::Kind::Bool},
      {12, Value::Kind::Bool},  {13, Value::Kind::Null}};
  for (const Case& c : cases) {
    EXPECT_EQ(v[c.index].kind(), c.kind) << c.index << ": " << describe(v[c.index]);
  }
  // The kind alone would not show a wrapped or rounded value, so the two extremes are compared
  // exactly.
  EXPECT_EQ(v[3].asInt(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(v[5].asUInt(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(v[11].asBool());
}

TEST(JSONSerialization, RealsReadAsTheNearestDouble) {
  // A zero with a large exponent once read as a huge number of either sign.
  struct Case {
    const char* text;
    double value;
  };
  // Includes the ends of the range: the smallest subnormal, a value just below the smallest normal
  // number, and the largest finite double. 1e-400 is too small to hold and reads as zero, which is
  // no error. The 30-digit integer is past 64 bits and so comes back as a Double.
  const Case cases[] = {
      {"0e100", 0.0},
      {"-0e308", -0.0},
      {"0.000e50", 0.0},
      {"0E+22", 0.0},
      {"1e-400", 0.0},
      {"0.1", 0.1},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"-1.5E3", -1500.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    Value v = read(std::string("[") + k.text + "]");
    ASSERT_TRUE(v.isArray());
    ASSERT_TRUE(v[0].isDouble()) << describe(v[0]);
    EXPECT_EQ(v[0].asDouble(), k.value);
    // 0.0 and -0.0 compare equal, so the line above cannot see a lost sign; this one does for
    // "-0e308".
    EXPECT_EQ(std::signbit(v[0].asDouble()), std::signbit(k.value));
  }
  // Overflow is refused rather than read as infinity, unlike underflow, which gives zero.
  for (const char* tooBig : {"[1.8e308]", "[-1e309]", "[1e999]"}) {
    ErrorPtr error;
    EXPECT_TRUE(read(tooBig, 0, &error).isNil()) << tooBig;
    ASSERT_TRUE(error);
    EXPECT_NE(error->userInfo()["NSDebugDescription"].str().find("Number too big"),
              std::string::npos)
        << describe(error->userInfo());
  }
}

TEST(JSONSerialization, ReadsStringsObjectsAndOptions) {
  // Begins with the UTF-8 byte-order mark and repeats the key "b", whose first value holds the
  // escapes.
  Value v = read(
      "\xEF\xBB\xBF{\"b\": \"\\u4e2d\\u6587 \\ud83d\\ude00 \\\"q\\\" \\/\", \"a\": {\"x\": []},"
      " \"b\": \"last wins\"}");
  ASSERT_TRUE(v.isDict());
  // The second "b" replaces the value but not the position, so "b" still comes before "a".
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(v["b"].str(), "last wins");
  EXPECT_FALSE(v.isMutableContainer());
  EXPECT_EQ(read("[\"\\u4e2d\\u6587 \\ud83d\\ude00 \\\"q\\\" \\/\"]")[0].str(), "中文 😀 \"q\" /");

  Value m = read("{\"a\": [1]}", kJSONReadingMutableContainers | kJSONReadingMutableLeaves);
  EXPECT_TRUE(m.isMutableContainer());
  // The option has to reach nested containers, not just the root.
  EXPECT_TRUE(m["a"].isMutableContainer());

  EXPECT_EQ(read("\"text\"", kJSONReadingFragmentsAllowed).str(), "text");
  EXPECT_EQ(read(" 42 ", kJSONReadingFragmentsAllowed).asInt(), 42);
  EXPECT_TRUE(read("null", kJSONReadingFragmentsAllowed).isNull());

  // The bytes FF FE mark little-endian UTF-16, so each character that follows is its ASCII byte
  // and then a zero.
  os::Data utf16le{0xFF, 0xFE, '[', 0, '1', 0, ']', 0};
  EXPECT_EQ(JSONSerialization::JSONObjectWithData(utf16le)[0].asInt(), 1);
}

TEST(JSONSerialization, WritesCompactPrettyAndSorted) {
  Value v = Value::dict({{"b", Value::array({Value(1), Value(2.5), Value(true), Value::null()})},
                         {"a", Value("x/y \"q\" \n\x01 中")},
                         {"empty", Value::dict({})}});
  EXPECT_EQ(write(v), R"({"b":[1,2.5,true,null],"a":"x\/y \"q\" \n\u0001 中","empty":{}})");
  EXPECT_EQ(write(v, kJSONWritingSortedKeys | kJSONWritingWithoutEscapingSlashes),
            R"({"a":"x/y \"q\" \n\u0001 中","b":[1,2.5,true,null],"empty":{}})");
  // Pins the exact layout: two spaces a level, a space on both sides of the colon, and no newline
  // at the end.
  EXPECT_EQ(write(Value::dict({{"k", Value::array({Value(1)})}}), kJSONWritingPrettyPrinted),
            "{\n  \"k\" : [\n    1\n  ]\n}");
  EXPECT_EQ(write(Value(-3), kJSONWritingFragmentsAllowed), "-3");
  EXPECT_EQ(write(Value(std::numeric_limits<std::uint64_t>::max()), kJSONWritingFragmentsAllowed),
            "18446744073709551615");
  EXPECT_EQ(write(Value(0.1), kJSONWritingFragmentsAllowed), "0.1");
  // A whole double is written without a fraction, so reading this text gives an Int.
  EXPECT_EQ(write(Value(1.0), kJSONWritingFragmentsAllowed), "1");

  // What is written reads back the same.
  Value back = read(write(v));
  EXPECT_TRUE(back.isEqual(v)) << describe(back);
}

TEST(JSONSerialization, LargeWholeDoublesReadBackAsTheSameNumber) {
  // Their shortest text can name a neighbouring integer, which reads as that
  // integer: what is written must be the double's own value.
  struct Case {
    double value;
    const char* text;
  };
  // The first row's shortest text ends in 150, so it shows that the value itself is written. 1e17
  // keeps its exponent, which already marks it as a real. The last row has a fraction and, like
  // -0.0, lies below 2^53, where the shortest text is used.
  const Case cases[] = {
      {-93488172036885152.0, "-93488172036885152"},
      {0x1p53 + 2, "9007199254740994"},
      {1e16, "10000000000000000"},
      {1e17, "1e+17"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {-0.0, "-0"},
      {4503599627370495.5, "4503599627370495.5"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    std::string text = write(Value(k.value), kJSONWritingFragmentsAllowed);
    EXPECT_EQ(text, k.text);
    Value back = read(text, kJSONReadingFragmentsAllowed);
    // Several of these texts read back as Int, so this relies on isEqual comparing numbers by
    // value across kinds.
    EXPECT_TRUE(back.isEqual(Value(k.value))) << describe(back);
  }
}

TEST(JSONSerialization, RefusesWhatJSONCannotHold) {
  // Apart from the bare string and the bare nil, the values sit inside a container, so the refusal
  // must come from the element and not from the top-level check.
  const std::pair<const char*, Value> cases[] = {
      {"fragment without the option", Value("text")},
      {"nil", Value()},
      {"date", Value::array({Value(os::Date{0})})},
      {"data", Value::array({Value(os::Data{1})})},
      {"url", Value::array({Value(os::URL::parse("https://e.com/"))})},
      {"nan", Value::array({Value(std::nan(""))})},
      {"infinity", Value::dict({{"x", Value(HUGE_VAL)}})},
      {"nil element", Value::array({Value()})},
      {"invalid utf-8", Value::array({Value(std::string("\xff"))})},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    // The check and the writer are asked about the same value, which keeps their separate rules in
    // step.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(value));
    ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::dataWithJSONObject(value, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kJSONWriteInvalidError);
  }
  // Null is a value JSON can hold, unlike nil, so the refusals above are not just a check that
  // says no to everything.
  EXPECT_TRUE(JSONSerialization::isValidJSONObject(Value::dict({{"a", Value::null()}})));
}

}  // namespace
}  // namespace os::foundation
