/*
 * Checks a JSON library end to end: reading text into values, sharing strings through the
 * decoder's cache, changing containers and writing values back as text. Small helpers wrap the
 * parse and serialize calls so that a test sees the value and the error together, and most tests
 * run a table of cases through them. Equality alone would not show that storage is shared or
 * copied, so many tests compare the addresses of strings and storages while the values holding
 * them are still alive. Tests of refused calls also capture the log, since some refusals are
 * reported there and not in an error.
 */
#include "game/ZELTJSON.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "os/base/Log.h"
#include "os/base/ValuePrinter.h"

using os::Value;

namespace {

// Keeps the value next to the error of the same call, so that a failed expectation on the value
// can print why the parse failed.
struct ParseResult {
  Value value;
  // Starts null and is passed as the out parameter; the tests take a null pointer here after the
  // call as success.
  os::ErrorPtr error;
};

// With the default options of 0 the parser is strict: no comments, no replacement of bad Unicode,
// no text after the document. Tests that want leniency pass the flags by name.
ParseResult parse(std::string_view text, ZJParseOptionFlags options = 0) {
  ParseResult r;
  r.value = objectFromJSONStringWithParseOptions(text, options, &r.error);
  return r;
}

std::string message(const os::ErrorPtr& e) { return e ? e->localizedDescription() : "<none>"; }

// Serializes a value that the test expects to be writable. A value that cannot be written fails
// the expectation here, with the error's message, before the text is compared anywhere.
std::string serialize(const Value& v, ZJSerializeOptionFlags options = 0) {
  os::ErrorPtr error;
  Value s = JSONStringWithOptions(v, options, &error);
  // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so does not
  // compile in a function that returns a string.
  EXPECT_TRUE(s.isString()) << message(error);
  return s.str();
}

// Gives the concrete array class behind a value, for the calls that Value itself does not offer.
// The cast yields null when the storage is of another class, so callers check the pointer before
// they rely on it.
std::shared_ptr<ZJArray> zjArray(const Value& v) {
  return std::dynamic_pointer_cast<ZJArray>(v.arrayStorage());
}
// Dictionary counterpart of zjArray, with the same null result for a storage of another class. The
// returned pointer shares ownership, so the storage stays alive even if the value is reassigned.
std::shared_ptr<ZJDictionary> zjDict(const Value& v) {
  return std::dynamic_pointer_cast<ZJDictionary>(v.dictStorage());
}

// ---------------------------------------------------------------------------
// Valid documents

struct ValidCase {
  // Printed when a row fails; the texts hold control characters and broken UTF-8 that would be
  // hard to recognize in the output.
  const char* name;
  std::string text;
  // Flags for this row alone, so strict and lenient rows can share the table.
  ZJParseOptionFlags options;
  Value expected;
};

// Each row must give the expected value and leave the error null. Checking both catches a parser
// that returns a good value but still reports an error.
TEST(ZELTJSONParse, ValidDocuments) {
  const std::vector<ValidCase> cases = {
      {"empty array", "[]", 0, Value::array()},
      {"empty object", " {} ", 0, Value::dict()},
      {"scalars", "[1,-1,1.5,true,false,null,\"s\",\"\"]", 0,
       Value::array({1, -1, 1.5, true, false, Value::null(), "s", ""})},
      {"nested", "{\"a\":[{\"b\":{}}],\"c\":[[]]}", 0,
       Value::dict({{"a", Value::array({Value::dict({{"b", Value::dict()}})})},
                    {"c", Value::array({Value::array()})}})},
      {"white space everywhere", " \t\r\n[ 1 ,\r\n 2 ] \t\r\n", 0, Value::array({1, 2})},
      {"repeated key keeps the last value", "{\"a\":1,\"b\":3,\"a\":2}", 0,
       Value::dict({{"a", 2}, {"b", 3}})},
      {"escapes", R"(["\"\\\/\b\f\n\r\t\u0041\u00e9\uD83D\uDE00"])", 0,
       Value::array({"\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80"})},
      {"raw UTF-8", "[\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"]", 0,
       Value::array({"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"})},
      {"exponents", "[1e2,1E+2,-1.5e-3,0.5]", 0, Value::array({100.0, 100.0, -1.5e-3, 0.5})},
      {"text after the document with option 8", "[1] xyz", ZJParseOptionPermitTextAfterValidJSON,
       Value::array({1})},
      {"comments with option 1", "// lead\n[1, /* in\nside */ 2] // tail", ZJParseOptionComments,
       Value::array({1, 2})},
      {"unterminated block comment after the document", "[1] /* open", ZJParseOptionComments,
       Value::array({1})},
      {"Unicode newlines as white space with option 2", "[1,\xE2\x80\xA8 2\xC2\x85]",
       ZJParseOptionUnicodeNewlines, Value::array({1, 2})},
      {"loose: C3 28", "[\"\xC3\x28\"]", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBD("})},
      {"loose: U+0000 escape", R"(["a\u0000b"])", ZJParseOptionLooseUnicode,
       Value::array({"a\xEF\xBF\xBD"
                     "b"})},
      {"loose: lone high surrogate", R"(["\uD800x"])", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBDx"})},
      {"loose: high surrogate then a non-low escape is one U+FFFD", R"(["\uD800\u0041"])",
       ZJParseOptionLooseUnicode, Value::array({"\xEF\xBF\xBD"})},
      {"loose: lone low surrogate", R"(["\uDC00"])", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBD"})},
      {"loose: non-character escape", R"(["\uFFFF"])", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBD"})},
      {"loose: encoded surrogate", "[\"\xED\xA0\x80z\"]", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBDz"})},
      {"loose: overlong and stray bytes", "[\"\xC0\xAF\xFF\x80\"]", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"})},
      {"loose: non-character U+FFFE", "[\"\xEF\xBF\xBE\"]", ZJParseOptionLooseUnicode,
       Value::array({"\xEF\xBF\xBD"})},
  };
  // Non-fatal expectations let the remaining rows run after one fails.
  for (const auto& c : cases) {
    auto r = parse(c.text, c.options);
    EXPECT_EQ(r.value, c.expected) << c.name << ": " << message(r.error);
    EXPECT_FALSE(r.error) << c.name;
  }
}

// Pins which kind a number gets. 9223372036854775807 is the largest signed value and stays Int;
// one more becomes UInt, up to 18446744073709551615. A fraction makes a Double even when the value
// is whole, as in 1.0.
TEST(ZELTJSONParse, NumbersKeepTheirKind) {
  auto r = parse(
      "[0,9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808,-0,"
      "-0.0,1.0,0.1,4.9406564584124654e-324]");
  ASSERT_TRUE(r.value.isArray()) << message(r.error);
  EXPECT_TRUE(r.value[0].isInt());
  EXPECT_EQ(r.value[1].kind(), Value::Kind::Int);
  EXPECT_EQ(r.value[1].asInt(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.value[2].kind(), Value::Kind::UInt);
  EXPECT_EQ(r.value[2].asUInt(), 9223372036854775808ULL);
  EXPECT_EQ(r.value[3].asUInt(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r.value[4].asInt(), std::numeric_limits<std::int64_t>::min());
  // Elements 5 and 6 are -0 and -0.0. An integer has no negative zero, so -0 must become a double
  // to keep its sign. The sign bit is read directly because -0.0 compares equal to 0.0.
  for (int i : {5, 6}) {
    EXPECT_TRUE(r.value[i].isDouble()) << i;
    EXPECT_TRUE(std::signbit(r.value[i].asDouble())) << i;
  }
  EXPECT_TRUE(r.value[7].isDouble());
  EXPECT_EQ(r.value[8].asDouble(), 0.1);
  // The smallest positive double is still representable, so it must be read exactly and not be
  // refused as underflow, unlike -1e-999 among the invalid documents.
  EXPECT_EQ(r.value[9].asDouble(), 4.9406564584124654e-324);
}

// Puts the hand-picked and the generated decimals into one large array, parses it once, and
// compares each element with what std::from_chars makes of the same text.
TEST(ZELTJSONParse, DoublesAreTheNearestToTheirDecimals) {
  // Every double read is the one the full conversion gives (correctly
  // rounded), whichever way it was read: around the digits and powers of
  // ten a double holds exactly, and a broad sample of decimals.
  std::vector<std::string> texts = {"0.0",
                                    "-0.0",
                                    "-0e0",
                                    "1e22",
                                    "1e23",
                                    "1e-22",
                                    "1e-23",
                                    "0.1e-21",
                                    "12.5e21",
                                    "9007199254740992.0",
                                    "9007199254740993.0",
                                    "9007199254740991e-22",
                                    "1234567890123456789.5",
                                    "123456789012345678.9",
                                    "0.000000000000000000001",
                                    "4.9406564584124654e-324",
                                    "1.7976931348623157e308",
                                    "2.2250738585072014e-308",
                                    "0.30000000000000004",
                                    "123.456e-5",
                                    "-7.25E+3"};
  // A fixed seed gives the same 20000 numbers on each run, so a failing text can be reproduced.
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes the upper 31 bits of the state. The low bits of a generator with a power-of-two
    // modulus repeat after very short cycles, the lowest one simply alternating, and would make
    // choices such as next() % 2 regular.
    return seed >> 33;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string t = (next() % 2) ? "-" : "";
    // Up to 12 digits on each side of the point gives at most 24 significant digits, more than 64
    // bits can hold, so the sample has short decimals as well as ones whose digits do not fit an
    // integer.
    const int integerDigits = 1 + static_cast<int>(next() % 12);
    const int fractionDigits = 1 + static_cast<int>(next() % 12);
    // The first digit comes from 1 to 9 because JSON allows no leading zero before another digit;
    // a text such as 01.5 would make the whole document fail.
    for (int k = 0; k < integerDigits; ++k)
      t += static_cast<char>('0' + (k ? next() % 10 : 1 + next() % 9));
    // The point is added to each generated text, so none of them can be read as an integer and the
    // isDouble check below holds for the whole sample.
    t += '.';
    for (int k = 0; k < fractionDigits; ++k) t += static_cast<char>('0' + next() % 10);
    // About one text in three gets an exponent from -30 to 30, which reaches past 1e22, the
    // largest power of ten that a double holds exactly, in both directions.
    if (next() % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
    texts.push_back(t);
  }
  std::string doc = "[";
  // The document begins as "[" with size 1, so the first text gets no comma and the later ones do.
  for (const std::string& t : texts) doc += (doc.size() > 1 ? "," : "") + t;
  doc += "]";
  auto r = parse(doc);
  ASSERT_TRUE(r.value.isArray()) << message(r.error);
  // Comparing the counts first keeps the loop's index in step with the texts; a dropped or split
  // number would otherwise shift every comparison after it.
  ASSERT_EQ(r.value.count(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    double expected = 0;
    // from_chars rounds to the nearest double and does not depend on the locale, which makes it
    // the reference. It takes no leading plus sign, and none of the texts has one.
    std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), expected);
    ASSERT_TRUE(r.value[i].isDouble()) << texts[i];
    // Compares bit patterns, so a lost sign on -0.0 or a difference in the last bit fails; ==
    // would accept the first of these.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value[i].asDouble()),
              std::bit_cast<std::uint64_t>(expected))
        << texts[i];
  }
}

// Looks at both sides of the step from 18 to 19 digits, in both signs, and at a 20-digit number.
// 1000000000000000000 still fits a signed 64-bit integer, while 12345678901234567890 is above its
// maximum but below 2^64 and so becomes UInt.
TEST(ZELTJSONParse, IntegersAroundTheDigitLimits) {
  // Integers of up to 18 digits never overflow while they are read; longer
  // ones take the checked conversion. Both give the same kinds.
  struct Case {
    const char* text;
    Value expected;
  };
  const Case cases[] = {
      {"999999999999999999", Value(std::int64_t{999999999999999999})},
      {"-999999999999999999", Value(std::int64_t{-999999999999999999})},
      {"1000000000000000000", Value(std::int64_t{1000000000000000000})},
      {"-1000000000000000000", Value(std::int64_t{-1000000000000000000})},
      {"12345678901234567890", Value(std::uint64_t{12345678901234567890ULL})},
      {"0", Value(std::int64_t{0})},
      {"-7", Value(std::int64_t{-7})},
  };
  for (const Case& c : cases) {
    auto r = parse(std::string("[") + c.text + "]");
    ASSERT_TRUE(r.value.isArray()) << c.text << " " << message(r.error);
    // The kind is compared separately because equal numbers of different kinds may still compare
    // equal as values.
    EXPECT_EQ(r.value[0].kind(), c.expected.kind()) << c.text;
    EXPECT_EQ(r.value[0], c.expected) << c.text;
  }
  // One below the signed minimum. There is no wider signed kind to move to, so the parse fails and
  // does not fall back to a double.
  auto r = parse("[-9223372036854775809]");
  EXPECT_TRUE(r.value.isNil());
  EXPECT_EQ(message(r.error),
            "The value '-9223372036854775809' exceeded the minimum value that could be "
            "represented: -9223372036854775808.");
}

// Runs lengths from 1 to 40 so that the closing quote falls at each offset within a machine word,
// several times over.
TEST(ZELTJSONParse, RepeatedValuesOfEveryLengthAreOneObject) {
  // Strings that end anywhere in a word of the scan: equal texts are one
  // object, and the text is the document's.
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string text;
    // The letters depend on both position and length, so texts of different lengths are not simply
    // prefixes of each other. For n = 1 the text is "b", for n = 2 it is "cj".
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + (i * 7 + n) % 26);
    // The middle string is the same text plus one letter. It is the near miss: a match that
    // ignored the length would wrongly share it with its neighbours.
    auto r = parse("[\"" + text + "\",\"" + text + "x\",\"" + text + "\"]");
    ASSERT_TRUE(r.value.isArray()) << n << " " << message(r.error);
    EXPECT_EQ(r.value[0].str(), text);
    EXPECT_EQ(r.value[1].str(), text + "x");
    // str() returns a reference to the stored string, so equal addresses prove that the first and
    // third elements share one object and are not just equal.
    EXPECT_EQ(&r.value[0].str(), &r.value[2].str()) << n;
  }
}

// Order is checked twice, through the keys and through the compact writer, which keeps member
// order. Pretty printing would not do here because it sorts the keys.
TEST(ZELTJSONParse, MembersKeepDocumentOrder) {
  auto r = parse(R"({"z":1,"a":2,"m":3,"b":4})");
  EXPECT_EQ(r.value.keys(), (std::vector<std::string>{"z", "a", "m", "b"}));
  EXPECT_EQ(serialize(r.value), R"({"z":1,"a":2,"m":3,"b":4})");
}

TEST(ZELTJSONParse, KeysRepeatedAcrossObjectsReadAlike) {
  // Objects that repeat the keys of the ones before them, at the same places
  // and at others, with near misses (a key that is a prefix or an extension
  // of the one before it), escapes, non-ASCII, the empty key, repeated keys,
  // more members than places are kept for, and nesting deeper than depths
  // are told apart. Each must read as it does with a space before every key
  // (which a repeated key's short way does not take).
  std::string wide = "[";
  // Builds three objects of 40 members with keys numbered (i * (r + 1)) % 40. The first has m0 to
  // m39 in order. The second has just the even numbers, each twice, so m0 is set to 0 and then to
  // 20. The third has all 40 again in steps of three: m0, m3, m6 and so on.
  for (int r = 0; r < 3; ++r) {
    wide += r ? ",{" : "{";
    for (int i = 0; i < 40; ++i) {
      wide += (i ? ",\"m" : "\"m") + std::to_string((i * (r + 1)) % 40) + "\":" + std::to_string(i);
    }
    wide += "}";
  }
  wide += "]";
  std::string deep;
  // Twenty objects, each holding "k" and the next object under "n", around an innermost {"k":2}.
  // The same two keys so repeat on 21 levels.
  for (int i = 0; i < 20; ++i) deep += "{\"k\":1,\"n\":";
  deep += "{\"k\":2}";
  for (int i = 0; i < 20; ++i) deep += "}";
  const std::vector<std::string> docs = {
      R"([{"ab":1,"b":2},{"abc":3,"b":4},{"a":5,"b":6},{"ab":7,"":8},{"ab":9,"":10}])",
      R"([{"a\"b":1,"\u0041":2},{"a\"b":3,"\u0041":4},{"a\"bc":5,"A":6},{"a\"b":7,"A":8}])",
      "[{\"\xc3\xa9t\xc3\xa9\":1},{\"\xc3\xa9t\xc3\xa9\":2},{\"\xc3\xa9t\":3}]",
      R"([{"a":1,"b":2,"a":3},{"a":4,"b":5,"a":6},{"b":7,"a":8,"b":9}])",
      R"({"x":{"id":1,"v":"a"},"y":{"id":2,"v":"b"},"z":[{"id":3},{"v":4,"id":5}]})",
      wide,
      deep,
  };
  for (const std::string& doc : docs) {
    std::string spaced;
    for (std::size_t i = 0; i < doc.size(); ++i) {
      spaced += doc[i];
      // Adds a space only where a quote follows a brace or a comma, which is where a key can
      // start. No string in these documents contains such a pair, so the spacing changes no text,
      // only the path by which keys are read.
      if ((doc[i] == '{' || doc[i] == ',') && i + 1 < doc.size() && doc[i + 1] == '"')
        spaced += ' ';
    }
    auto r = parse(doc);
    auto expected = parse(spaced);
    // Both parses must have succeeded before they are compared, since two failed ones would give
    // nil twice and look equal.
    ASSERT_TRUE(r.value.isArray() || r.value.isDict()) << doc << ": " << message(r.error);
    ASSERT_TRUE(expected.value.isArray() || expected.value.isDict()) << spaced;
    // The serialized texts are compared as well as the values, so that a difference in member
    // order shows too.
    EXPECT_EQ(serialize(r.value), serialize(expected.value)) << doc;
    EXPECT_EQ(r.value, expected.value) << doc;
  }
  // A failure right after a repeated key is reported where it would be after
  // the same key read the long way.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {R"([{"k":1},{"k" 2}])", R"([{"x":1},{"k" 2}])"},
      {R"([{"k":1},{"k":}])", R"([{"x":1},{"k":}])"},
      {"[{\"k\":1},{\"k\"\n\n 2}]", "[{\"x\":1},{\"k\"\n\n 2}]"},
      {R"([{"k":1},{"k":1 "k":2}])", R"([{"x":1},{"k":1 "k":2}])"},
      {R"([{"k":1},{"k")", R"([{"x":1},{"k")"},
  };
  // Each pair differs only in the first object's key, "k" against "x". In the reference the second
  // "k" is therefore no repeat, while both texts have the same length, so that index and line must
  // agree exactly.
  for (const auto& [doc, reference] : failures) {
    auto r = parse(doc);
    auto expected = parse(reference);
    EXPECT_TRUE(r.value.isNil()) << doc;
    // Fatal, because the lines below dereference both errors.
    ASSERT_TRUE(r.error && expected.error) << doc;
    EXPECT_EQ(message(r.error), message(expected.error)) << doc;
    EXPECT_EQ(r.error->userInfo()[ZJAtIndexKey], expected.error->userInfo()[ZJAtIndexKey]) << doc;
    EXPECT_EQ(r.error->userInfo()[ZJLineNumberKey], expected.error->userInfo()[ZJLineNumberKey])
        << doc;
  }
}

// ---------------------------------------------------------------------------
// Invalid documents

struct InvalidCase {
  // Text of the document; a std::string so that rows can hold control characters and incomplete
  // UTF-8.
  std::string text;
  ZJParseOptionFlags options;
  std::string message;
  // Zero-based offset in bytes, not characters. In "[1,", U+2028, "x]" the x is at 6 with option
  // 2, because the separator takes three bytes from offset 3.
  std::uint64_t index;
  std::uint64_t line;
};

// Used for input that starts no token, such as [tru] or [+1], and also when the text ends where a
// token was due, as in "[". It is shared because many rows need it letter for letter.
const char* const kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
    "'\"STRING\"', 'NUMBER'.";

TEST(ZELTJSONParse, InvalidDocuments) {
  const std::string trailing =
      "A valid JSON object was parsed but there were additional non-white-space characters "
      "remaining.";
  // Some rows fix less obvious rules. A scalar is refused as a whole document. "[1" is an invalid
  // number and not an early end, since the digits run up to the end of the buffer. [01] reads 0 as
  // a complete number and then complains of a second value at index 2. Control characters stay
  // errors even with loose Unicode.
  const std::vector<InvalidCase> cases = {
      {"", 0, "Reached the end of the buffer.", 0, 1},
      {"  \n ", 0, "Reached the end of the buffer.", 4, 2},
      {"\"abc\"", 0, "Expected either '[' or '{'.", 0, 1},
      {"12 ", 0, "Expected either '[' or '{'.", 0, 1},
      {"true ", 0, "Expected either '[' or '{'.", 0, 1},
      {"{\"a\":1,}", 0, "Unexpected '}'.", 7, 1},
      {"[1 2]", 0, "Unexpected value.", 3, 1},
      {"[1:2]", 0, "Expected a comma or a ']', not ':'", 2, 1},
      {"[:]", 0, "Expected a value or a ']', not ':'", 1, 1},
      {"[1,:]", 0, "Expected a value, not ':'", 3, 1},
      {"[,1]", 0, "Unexpected ','.", 1, 1},
      {"[1,]", 0, "Unexpected ']'.", 3, 1},
      {"[1}", 0, "Expected a comma or a ']', not '}'", 2, 1},
      {"{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'", 1, 1},
      {"{\"a\":1, 2}", 0, "Expected a \"STRING\", not '2'", 8, 1},
      {"{\"a\":1 22}", 0, "Expected a comma or a '}', not '22'", 7, 1},
      {"{\"a\" 1}", 0, "Expected ':'.", 5, 1},
      {"{\"a\":}", 0, "Expected a value or a '}', not '}'", 5, 1},
      {"{\"a\":1 \"b\":2}", 0, "Unexpected string.", 7, 1},
      {"{\"a\":1,,}", 0, "Unexpected ','.", 7, 1},
      {"[1] x", 0, trailing, 4, 1},
      {"[1]\n\n]", 0, trailing, 5, 3},
      {"[tru]", 0, kUnexpectedToken, 1, 1},
      {"[true", 0, kUnexpectedToken, 1, 1},
      {"[", 0, kUnexpectedToken, 1, 1},
      {"[1", 0, "Invalid number.", 2, 1},
      {"[-]", 0, "Invalid number.", 2, 1},
      {"[1.]", 0, "Invalid number.", 3, 1},
      {"[1e]", 0, "Invalid number.", 3, 1},
      {"[1e+]", 0, "Invalid number.", 4, 1},
      {"[01]", 0, "Unexpected value.", 2, 1},
      {"[+1]", 0, kUnexpectedToken, 1, 1},
      {"[\"abc", 0, "Invalid string.", 5, 1},
      {"[\"ab\\", 0, "Invalid string.", 5, 1},
      {"[\"a\x1f\"]", 0, "Invalid character < 0x20 found in string: 0x1f.", 3, 1},
      {"[\"a\x1f\"]", ZJParseOptionLooseUnicode, "Invalid character < 0x20 found in string: 0x1f.",
       3, 1},
      {"[\"a\nb\"]", 0, "Invalid character < 0x20 found in string: 0x0a.", 3, 1},
      {"[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string.", 3, 1},
      {"[\"\\u12G4\"]", 0,
       "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected "
       "[0-9a-fA-F].",
       6, 1},
      {"[\"\\u0000\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1},
      {"[\"\\uD800\"]", 0,
       "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape "
       "sequence.",
       8, 1},
      {"[\"\\uD800\\u0041\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1},
      {"[\"\\uDC00\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1},
      {"[\"\\uFDD0\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1},
      {"[\"\\uFFFE\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1},
      {"[\"\xC3\x28\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
      {"[\"\xED\xA0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
      {"[\"\xE0\x80\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
      {"[\"\xF4\x90\x80\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
      {"[\"\xEF\xBF\xBF\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1},
      {"[\"\xC3", 0, "End of buffer reached while parsing UTF8 in \"\" string.", 2, 1},
      {"[\"\xC3", ZJParseOptionLooseUnicode,
       "End of buffer reached while parsing UTF8 in \"\" string.", 2, 1},
      {"[18446744073709551616]", 0,
       "The value '18446744073709551616' exceeded the maximum value that could be represented: "
       "18446744073709551615.",
       1, 1},
      {"[-9223372036854775809]", 0,
       "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
       "-9223372036854775808.",
       1, 1},
      {"[1e999]", 0, "The value '1e999' could not be represented as a 'double' due to overflow.", 1,
       1},
      {"[-1e-999]", 0,
       "The value '-1e-999' could not be represented as a 'double' due to underflow.", 1, 1},
      // Comments need option 1.
      {"// c\n[1]", 0, kUnexpectedToken, 0, 1},
      {"[1,/* c */2]", 0, kUnexpectedToken, 3, 1},
      {"[1, / 2]", ZJParseOptionComments, kUnexpectedToken, 4, 1},
      // Line counting: LF, CR, CR LF (one break), Unicode newlines with option 2, comments.
      {"[1,\n2,\nx]", 0, kUnexpectedToken, 7, 3},
      {"[1,\r2,\rx]", 0, kUnexpectedToken, 7, 3},
      {"[1,\r\n2,\r\n x]", 0, kUnexpectedToken, 10, 3},
      {"[1,\n\r\nx]", 0, kUnexpectedToken, 6, 3},
      {"[1,\xE2\x80\xA8x]", ZJParseOptionUnicodeNewlines, kUnexpectedToken, 6, 2},
      {"[1,\xE2\x80\xA8x]", 0, kUnexpectedToken, 3, 1},
      {"// a\r\n[1, /* b\nc\r\n */ x]", ZJParseOptionComments, kUnexpectedToken, 22, 4},
      // A line comment ends at U+2028 only with option 2.
      {"[1, // c\xE2\x80\xA8 x]", ZJParseOptionComments | ZJParseOptionUnicodeNewlines,
       kUnexpectedToken, 12, 2},
      {"[1, // c\xE2\x80\xA8 2]\n", ZJParseOptionComments, kUnexpectedToken, 15, 2},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text, c.options);
    EXPECT_TRUE(r.value.isNil()) << c.text;
    // Stops at the first row without an error, because the checks after it dereference the
    // pointer.
    ASSERT_TRUE(r.error) << c.text;
    // Domain and code are the same for each of these failures; callers can tell them apart only by
    // the message and the two userInfo entries.
    EXPECT_EQ(r.error->domain(), "ZJErrorDomain");
    EXPECT_EQ(r.error->code(), -1);
    EXPECT_EQ(message(r.error), c.message) << c.text;
    EXPECT_EQ(r.error->userInfo()[ZJAtIndexKey], Value(c.index)) << c.text;
    EXPECT_EQ(r.error->userInfo()[ZJLineNumberKey], Value(c.line)) << c.text;
  }
}

// Cuts one document at each byte, so that the text ends inside numbers, literals, escapes, a
// surrogate pair and a raw two-byte character.
TEST(ZELTJSONParse, EveryTruncationFailsCleanly) {
  const std::string doc =
      "{\"a\":[1,-2.5e3,true,false,null,\"x\\u00e9\\uD83D\\uDE00\xC3\xA9\"],\"b\":{\"c\":{}}}";
  // Guards the loop below: if the full document did not parse, the truncated ones would fail for
  // the wrong reason and the test would prove nothing.
  ASSERT_TRUE(parse(doc).value.isDict());
  // Stops one short of the full length. The outer brace closes with the last byte, so no proper
  // prefix is a complete document, not even when text after the document is allowed.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    // 15 sets the four parse options together (1, 2, 4 and 8). Leniency must not turn a cut-off
    // document into an accepted one.
    for (ZJParseOptionFlags options : {0u, 15u}) {
      auto r = parse(doc.substr(0, n), options);
      EXPECT_TRUE(r.value.isNil()) << n;
      EXPECT_TRUE(r.error) << n;
    }
  }
}

// The limit is inclusive: 512 open brackets are accepted and the next one is refused. Parser and
// serializer must agree on it, or a parsed document could not be written back.
TEST(ZELTJSONParse, NestingIsBounded) {
  std::string ok(ZJMaximumNestingDepth, '[');
  ok += std::string(ZJMaximumNestingDepth, ']');
  Value deepest = parse(ok).value;
  ASSERT_TRUE(deepest.isArray());
  EXPECT_EQ(serialize(deepest), ok);  // the serializer writes what the parser accepts
  // Pretty output adds line breaks and indentation at each level, and must still read back as the
  // same value at the deepest nesting allowed.
  EXPECT_EQ(parse(serialize(deepest, ZJSerializeOptionPretty)).value, deepest);

  // Far more brackets than allowed and none closed. The error must come from the depth check at
  // the 513th bracket, index 512, and not from reaching the end of the text.
  std::string deep(100000, '[');
  auto r = parse(deep);
  EXPECT_TRUE(r.value.isNil());
  EXPECT_EQ(message(r.error), "Maximum nesting depth (512) exceeded.");
  EXPECT_EQ(r.error->userInfo()[ZJAtIndexKey], Value(std::uint64_t{512}));

  // Objects count towards the same limit as arrays, with the same message.
  std::string objects;
  for (int i = 0; i < 1000; ++i) objects += "{\"k\":";
  EXPECT_EQ(message(parse(objects).error), "Maximum nesting depth (512) exceeded.");
}

// Four threads parse at the same time with no lock or shared decoder. Each document holds its
// thread and round number, so a value leaking from one parse into another would be noticed.
TEST(ZELTJSONParse, EntryPointsRunOnAnyThread) {
  std::vector<std::thread> threads;
  // Workers only count mismatches; the one gtest check is made on the main thread after they have
  // finished.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads start. The counter is
    // captured by reference and outlives the threads, which are joined before the test ends.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        std::string doc = "{\"thread\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) +
                          ",\"name\":\"same text\"}";
        Value v = objectFromJSONString(doc);
        if (v["thread"] != Value(t) || v["i"] != Value(i) || v["name"] != Value("same text")) {
          failures++;
        }
      }
    });
  }
  // Joining comes before the counter is read, so that it is final, and before the vector goes,
  // since destroying a joinable std::thread terminates the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// Arguments the library refuses before it looks at any JSON.
TEST(ZELTJSONParse, BadArguments) {
  os::testing::LogCapture log;
  os::ErrorPtr error;
  // 16 is the first bit above the four known options. The text itself is valid, so the nil result
  // can only come from the flags.
  EXPECT_TRUE(objectFromJSONStringWithParseOptions("[]", 16, &error).isNil());
  EXPECT_EQ(message(error), "Invalid parse options.");
  // This factory takes no error parameter, so a null decoder is the caller's sign of failure and
  // the log holds the reason.
  EXPECT_EQ(JSONDecoder::decoderWithParseOptions(16), nullptr);
  EXPECT_TRUE(log.contains("Invalid parse options."));

  auto decoder = JSONDecoder::decoder();
  // A null pointer with a nonzero length must be refused before anything is read through it. The
  // same error variable is used again and must now hold the new message.
  EXPECT_TRUE(decoder->objectWithUTF8String(nullptr, 2, &error).isNil());
  EXPECT_EQ(message(error), "The string argument is NULL.");
}

// The calls that take bytes must behave like the ones that take strings, in the immutable, mutable
// and decoder forms.
TEST(ZELTJSONParse, DataEntryPoints) {
  os::Data data = os::dataFromString("{\"k\":[1]}");
  EXPECT_EQ(objectFromJSONData(data), Value::dict({{"k", Value::array({1})}}));
  EXPECT_TRUE(mutableObjectFromJSONData(data).isMutableContainer());
  os::ErrorPtr error;
  // Empty data is reported just as an empty string is, as an early end of the buffer.
  EXPECT_TRUE(objectFromJSONDataWithParseOptions(os::Data(), 0, &error).isNil());
  EXPECT_EQ(message(error), "Reached the end of the buffer.");
  // Options are given when the decoder is made and apply to its later parses, so the comment is
  // accepted without flags in the call itself.
  auto decoder = JSONDecoder::decoderWithParseOptions(ZJParseOptionComments);
  EXPECT_EQ(decoder->parseJSONData(os::dataFromString("[1 /* c */]")), Value::array({1}));
  EXPECT_TRUE(decoder->mutableObjectWithData(data).isMutableContainer());
}

// ---------------------------------------------------------------------------
// Decoder cache

TEST(ZELTJSONDecoder, RepeatedStringsAreOneObject) {
  // Two records with the same keys, one equal value ("v") and one differing value, so that sharing
  // and not sharing are both seen in one document.
  auto r = parse(R"([{"name":"x","id":"v"},{"name":"y","id":"v"}])");
  ASSERT_TRUE(r.value.isArray());
  // Keys and values that repeat share one string object.
  const std::string* keys[2];
  for (int i = 0; i < 2; ++i) {
    // The callback receives a reference to the stored key, and its address is kept to identify the
    // object. The pointers stay valid because r still owns both dictionaries.
    zjDict(r.value[i])->forEach([&](const std::string& k, const Value&) {
      if (k == "name") keys[i] = &k;
      return true;
    });
  }
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(&r.value[0]["id"].str(), &r.value[1]["id"].str());
  EXPECT_NE(&r.value[0]["name"].str(), &r.value[1]["name"].str());
  // Strings that needed decoding are cached by their decoded bytes.
  auto e = parse(R"(["\u0041BC","ABC"])");
  EXPECT_EQ(&e.value[0].str(), &e.value[1].str());
  // The empty string is one shared object.
  EXPECT_EQ(&parse(R"([""])").value[0].str(), &parse(R"([""])").value[0].str());
}

// The cache belongs to the decoder object: it carries strings over from one parse to the next
// until it is cleared.
TEST(ZELTJSONDecoder, CacheLivesWithTheDecoder) {
  auto decoder = JSONDecoder::decoder();
  const std::string doc = R"(["shared value"])";
  Value a = decoder->objectWithUTF8String(doc.data(), doc.size());
  Value b = decoder->objectWithUTF8String(doc.data(), doc.size());
  EXPECT_EQ(&a[0].str(), &b[0].str());
  // Clearing must not disturb strings already handed out; a is still read after this.
  decoder->clearCache();
  Value c = decoder->objectWithUTF8String(doc.data(), doc.size());
  // The comparison of addresses means something only because a still holds its string, so the
  // memory cannot have been reused for the new one.
  EXPECT_NE(&a[0].str(), &c[0].str());
  EXPECT_EQ(c, a);
  // The per-call entry points share nothing between calls.
  Value d = objectFromJSONString(doc);
  // d is still alive here too, so the two addresses can differ only because each call made its own
  // string.
  Value e = objectFromJSONString(doc);
  EXPECT_NE(&d[0].str(), &e[0].str());
}

// The 5000 strings have 3000 distinct texts: s0 to s2999, then s0 to s1999 again. Entries are
// replaced along the way, and a replaced one must neither damage an element already stored nor
// answer for another text.
TEST(ZELTJSONDecoder, ManyDistinctStringsSurviveCacheReplacement) {
  std::string doc = "[";
  for (int i = 0; i < 5000; ++i) doc += (i ? ",\"s" : "\"s") + std::to_string(i % 3000) + "\"";
  doc += "]";
  auto decoder = JSONDecoder::decoder();
  Value v = decoder->objectWithUTF8String(doc.data(), doc.size());
  ASSERT_EQ(v.count(), 5000u);
  // Checks contents and not identity, since whether a repeat is still in the cache depends on what
  // replaced it.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(v[i].str(), "s" + std::to_string(i % 3000));
}

// A text may first be met as a key and later be needed as a value, or the other way round. Both
// uses must give the right contents, and repeats among the values must still share one object.
TEST(ZELTJSONDecoder, KeyTextLaterUsedAsValue) {
  // The same text as a key, then as values, then as a key again.
  auto r = parse(R"([{"alpha":1},"alpha",{"k":"alpha","alpha":2},"alpha"])");
  ASSERT_TRUE(r.value.isArray()) << message(r.error);
  EXPECT_EQ(r.value[0]["alpha"], Value(1));
  EXPECT_EQ(r.value[1].str(), "alpha");
  EXPECT_EQ(r.value[2]["k"].str(), "alpha");
  EXPECT_EQ(r.value[2]["alpha"], Value(2));
  // Only values are compared with each other; the test does not ask for a key and a value to be
  // the same object.
  EXPECT_EQ(&r.value[1].str(), &r.value[2]["k"].str());
  EXPECT_EQ(&r.value[1].str(), &r.value[3].str());
  // Keys that turn the cache over many times, then values equal to them.
  std::string doc = "[{";
  for (int i = 0; i < 3000; ++i) {
    doc += (i ? ",\"key number " : "\"key number ") + std::to_string(i) + "\":" + std::to_string(i);
  }
  doc += "}";
  // Every seventh key comes back as a value, 429 in all, long after most of the 3000 keys went
  // through the cache.
  for (int i = 0; i < 3000; i += 7) doc += ",\"key number " + std::to_string(i) + "\"";
  doc += "]";
  Value v = objectFromJSONString(doc);
  ASSERT_TRUE(v.isArray());
  ASSERT_EQ(v[0].count(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(v[0]["key number " + std::to_string(i)], Value(i));
  // Element 0 is the object, so the strings start at j = 1 and i = 7 * (j - 1). Element 3, for
  // instance, must be "key number 14".
  for (int i = 0, j = 1; i < 3000; i += 7, ++j) {
    ASSERT_EQ(v[j].str(), "key number " + std::to_string(i));
  }
}

// Takes four strings from each of 300 documents, lets the documents go, and hands the strings to
// other threads to read and release.
TEST(ZELTJSONDecoder, StringsOutliveTheirDocumentOnOtherThreads) {
  // Strings kept from documents (short and long, repeated and not) stay
  // valid after the rest of the document is gone, wherever they are read
  // and released.
  std::vector<Value> kept;
  for (int i = 0; i < 300; ++i) {
    std::string doc = "{\"short\":\"s" + std::to_string(i) +
                      "\",\"long\":\"a string longer than any small-string buffer " +
                      std::to_string(i) + "\",\"list\":[";
    for (int j = 0; j < 50; ++j) doc += (j ? ",\"x" : "\"x") + std::to_string(j) + "\"";
    doc += "],\"again\":\"s" + std::to_string(i) + "\"}";
    Value v = objectFromJSONString(doc);
    ASSERT_TRUE(v.isDict());
    // Order matters below: each document adds a group of four (short, long, list element, again),
    // and the workers find them at k, k + 1, k + 2 and k + 3.
    kept.push_back(v["short"]);
    kept.push_back(v["long"]);
    kept.push_back(v["list"][i % 50]);
    kept.push_back(v["again"]);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    std::vector<Value> mine;
    // Deals out whole groups in turn. A thread starts at t * 4 and steps by 16, four threads times
    // four values, so thread 1 gets 4 to 7, then 20 to 23.
    for (std::size_t k = static_cast<std::size_t>(t) * 4; k < kept.size(); k += 16) {
      mine.insert(mine.end(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                  kept.begin() + static_cast<std::ptrdiff_t>(k + 4));
    }
    // The list is moved into the closure so that the thread owns its values, and the lambda is
    // mutable so that it can clear them at its end.
    threads.emplace_back([m = std::move(mine), &failures]() mutable {
      for (std::size_t k = 0; k < m.size(); k += 4) {
        // "short" and "again" had the same text in one document, so the first and last of a group
        // must still be one object and not merely equal.
        if (m[k].str() != m[k + 3].str() || &m[k].str() != &m[k + 3].str() ||
            m[k + 1].str().rfind("a string longer than any small-string buffer ", 0) != 0 ||
            m[k + 2].str().empty() || m[k + 2].str()[0] != 'x') {
          failures++;
        }
      }
      m.clear();  // the last references go on this thread
    });
  }
  // Drops the main thread's references while workers may still be reading, so the same strings are
  // released from more than one thread.
  kept.clear();
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---------------------------------------------------------------------------
// Containers

TEST(ZELTJSONContainers, ImmutableResultsRefuseMutation) {
  // Keeps the log output of the refused calls, so that the exact messages can be checked.
  os::testing::LogCapture log;
  Value v = objectFromJSONString(R"({"a":[1,2]})");
  auto dict = zjDict(v);
  auto array = zjArray(v["a"]);
  // Both casts must have worked before the pointers are used. They also show that parsed
  // containers use the library's own classes.
  ASSERT_TRUE(dict && array);
  EXPECT_FALSE(v.isMutableContainer());
  // A refused change returns false and logs the method's name; it does not throw, so the test can
  // go on with the same object.
  EXPECT_FALSE(dict->setObject(1, "b"));
  EXPECT_TRUE(log.contains(
      "*** -[ZJDictionary setObject:forKey:]: mutating method sent to immutable object"));
  EXPECT_FALSE(dict->removeObjectForKey("a"));
  EXPECT_FALSE(array->insertObject(3, 0));
  EXPECT_TRUE(log.contains(
      "*** -[ZJArray insertObject:atIndex:]: mutating method sent to immutable object"));
  EXPECT_FALSE(array->removeObjectAtIndex(0));
  EXPECT_FALSE(array->replaceObjectAtIndex(0, 5));
  // After five refused calls the value must still be what was parsed.
  EXPECT_EQ(v, Value::dict({{"a", Value::array({1, 2})}}));
  // The copy of an immutable parsed container is the container itself.
  EXPECT_EQ(array->copy(false), v["a"].arrayStorage());
  // Copying can return the same storage because nothing can change it; a mutable container cannot
  // take this shortcut.
  EXPECT_EQ(dict->copy(false), v.dictStorage());
  // Immutable empty containers are one shared instance; mutable ones are not.
  Value empties = objectFromJSONString("[[],[],{},{}]");
  // Equal storage pointers show that two empty arrays in one document cost no separate objects.
  EXPECT_EQ(empties[0].arrayStorage(), empties[1].arrayStorage());
  EXPECT_EQ(empties[2].dictStorage(), empties[3].dictStorage());
  // Refusal matters most here: an insertion that went through would appear in each value that uses
  // the shared empty array.
  EXPECT_FALSE(zjArray(empties[0])->insertObject(1, 0));
  EXPECT_EQ(empties[0].count(), 0u);
  Value mutableEmpties = mutableObjectFromJSONString("[[],[]]");
  // Mutable empties must be separate, or adding to one would add to the other.
  EXPECT_NE(mutableEmpties[0].arrayStorage(), mutableEmpties[1].arrayStorage());

  // A mutable copy has to be a new storage. After "b" is added to it, the source dictionary still
  // has one member.
  auto mutableCopy = dict->copy(true);
  EXPECT_TRUE(mutableCopy->isMutable());
  EXPECT_TRUE(mutableCopy->set("b", 2));
  EXPECT_EQ(dict->count(), 1u);
}

// MutableDict and MutableArray wrap the storage of the parsed value and do not copy it, so changes
// made through them are seen through v as well.
TEST(ZELTJSONContainers, MutableResultsAreSharedMutableValues) {
  Value v = mutableObjectFromJSONString(R"({"a":[1,2],"b":{}})");
  ASSERT_TRUE(v.isMutableContainer());
  os::MutableDict d = os::MutableDict::from(v);
  d.set("c", "new");
  EXPECT_EQ(v["c"], Value("new"));  // the same storage
  // Wraps the nested array. Appending to it changes v["a"] without storing anything back into the
  // dictionary.
  os::MutableArray a = os::MutableArray::from(v["a"]);
  EXPECT_TRUE(a.add(3));
  EXPECT_EQ(v["a"], Value::array({1, 2, 3}));
  d.set("a", Value());  // nil removes
  EXPECT_FALSE(v.contains("a"));
  // A copy of a mutable container is a new immutable one with the same contents.
  auto copy = zjDict(v)->copy(false);
  // A snapshot must not share storage with its source, or later changes to v would show in a copy
  // that claims to be immutable.
  EXPECT_NE(copy, v.dictStorage());
  EXPECT_FALSE(copy->isMutable());
  EXPECT_EQ(Value(copy), v);
}

TEST(ZELTJSONContainers, ArrayBoundsAndGrowth) {
  os::testing::LogCapture log;
  Value v = mutableObjectFromJSONString("[1,2]");
  auto a = zjArray(v);
  ASSERT_TRUE(a);
  // A parsed array is sized exactly to its two elements, so the first insertion has to grow it.
  EXPECT_EQ(a->capacity(), 2u);
  // Remembered to show that a successful insertion moves the counter forward.
  std::uint64_t m = a->mutations();
  // An index equal to the count is allowed for insertion, though not for reading or removing.
  EXPECT_TRUE(a->insertObject(3, 2));  // at count: appends
  EXPECT_EQ(a->capacity(), 18u);       // grows by 16
  EXPECT_GT(a->mutations(), m);
  // With three elements, index 3 would append and 4 is the first one refused. The message gives 4
  // as the bound for this reason, while reads and removals name 3.
  EXPECT_FALSE(a->insertObject(9, 4));
  EXPECT_TRUE(log.contains("*** -[ZJArray insertObject:atIndex:]: index (4) beyond bounds (4)"));
  EXPECT_FALSE(a->insertObject(Value(), 0));
  EXPECT_TRUE(log.contains("*** -[ZJArray insertObject:atIndex:]: attempt to insert nil"));
  EXPECT_TRUE(a->objectAtIndex(3).isNil());
  EXPECT_TRUE(log.contains("*** -[ZJArray objectAtIndex:]: index (3) beyond bounds (3)"));
  EXPECT_FALSE(a->removeObjectAtIndex(3));
  EXPECT_TRUE(log.contains("*** -[ZJArray removeObjectAtIndex:]: index (3) beyond bounds (3)"));
  // Steps from [1,2,3]: inserting 0 in front gives [0,1,2,3], removing index 1 gives [0,2,3], and
  // replacing index 0 gives ["z",2,3].
  EXPECT_TRUE(a->insertObject(0, 0));
  EXPECT_TRUE(a->removeObjectAtIndex(1));
  EXPECT_TRUE(a->replaceObjectAtIndex(0, "z"));
  EXPECT_EQ(v, Value::array({"z", 2, 3}));
  Value out[2];
  // Copies two elements starting at index 1, so out receives 2 and 3. The caller has to supply
  // room for the whole range.
  EXPECT_TRUE(a->getObjects(out, 1, 2));
  EXPECT_EQ(out[1], Value(3));
  EXPECT_FALSE(a->getObjects(nullptr, 1, 1));
  EXPECT_TRUE(log.contains(
      "*** -[ZJArray getObjects:range:]: pointer to objects array is NULL but range length is 2"));
  // The range starts inside the array but ends at 2 + 2 = 4, past the count of 3, so the end must
  // be checked and not just the start.
  EXPECT_FALSE(a->getObjects(out, 2, 2));
  EXPECT_TRUE(log.contains("*** -[ZJArray getObjects:range:]: index (4) beyond bounds (3)"));
  // Value reads out of range stay nil without touching the storage.
  EXPECT_TRUE(v[10].isNil());
}

// Capacities grow in steps: three members fit in 3, and a fourth moves to 7.
TEST(ZELTJSONContainers, DictionaryCapacities) {
  EXPECT_EQ(ZJDictionary::capacityForCount(0), 0u);
  EXPECT_EQ(ZJDictionary::capacityForCount(3), 3u);
  EXPECT_EQ(ZJDictionary::capacityForCount(4), 7u);
  // Counts this large cannot sensibly be built in a test, so the function is asked directly. For
  // 400000000 only a lower bound of 1.33 times the count is required.
  EXPECT_EQ(ZJDictionary::capacityForCount(355569360), 472907251u);
  EXPECT_GE(ZJDictionary::capacityForCount(400000000), 532000000u);

  Value v = mutableObjectFromJSONString(R"({"a":1,"b":2,"c":3})");
  auto d = zjDict(v);
  // The parsed dictionary is exactly full, so the next new key forces it to grow to 7 and to place
  // the existing members again.
  EXPECT_EQ(d->capacity(), 3u);
  EXPECT_TRUE(d->setObject(4, "d"));
  EXPECT_EQ(d->capacity(), 7u);
  EXPECT_EQ(v, Value::dict({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}));

  Value empty = mutableObjectFromJSONString("{}");
  // An empty dictionary reserves nothing. A lookup in it must still give nil although there are no
  // slots to probe, and the first insertion then brings the capacity to 3.
  EXPECT_EQ(zjDict(empty)->capacity(), 0u);
  EXPECT_TRUE(empty["x"].isNil());
  EXPECT_TRUE(zjDict(empty)->setObject(true, "x"));
  EXPECT_EQ(zjDict(empty)->capacity(), 3u);
  EXPECT_EQ(empty["x"], Value(true));
}

TEST(ZELTJSONContainers, ParsedKeysAreFoundByLookup) {
  // Keys of every length up to past two hash words, plain, escaped (decoded
  // before hashing) and non-ASCII, in objects of many sizes: a parsed key
  // must hash and probe the way a lookup of the same text does.
  auto keyText = [](int i) {
    // Makes key i from i % 37 copies of one letter and then the number. Key 40 is "ooo40". The
    // number at the end keeps the keys distinct however the letters repeat.
    std::string k(static_cast<std::size_t>(i % 37), 'a' + static_cast<char>(i % 26));
    k += std::to_string(i);
    return k;
  };
  for (int n : {1, 2, 3, 4, 7, 12, 13, 16, 17, 40, 191, 192, 600}) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
      if (i) text += ",";
      std::string k = keyText(i);
      // One key in five is written with an escape and one in five starts with a two-byte
      // character, so keys decoded into new bytes and keys taken as they stand meet in one object.
      if (i % 5 == 1) {
        text += "\"\\u0041" + k + "\"";  // decodes to "A" + k
      } else if (i % 5 == 2) {
        text += "\"\xc3\xa9" + k + "\"";  // U+00E9 then k
      } else {
        text += "\"" + k + "\"";
      }
      text += ":" + std::to_string(i);
    }
    text += "}";
    Value v = mutableObjectFromJSONString(text);
    auto d = zjDict(v);
    ASSERT_TRUE(d) << n;
    EXPECT_EQ(d->count(), static_cast<std::size_t>(n));
    // Parsing must choose the same capacity that capacityForCount gives, since later growth starts
    // from it.
    EXPECT_EQ(d->capacity(), ZJDictionary::capacityForCount(static_cast<std::size_t>(n)));
    // Rebuilds the decoded form of each key, following the same i % 5 rule as the text above. The
    // two must be changed together.
    auto parsedKey = [&](int i) {
      std::string k = keyText(i);
      if (i % 5 == 1) k = "A" + k;
      if (i % 5 == 2) k = "\xc3\xa9" + k;
      return k;
    };
    for (int i = 0; i < n; ++i) EXPECT_EQ(v[parsedKey(i)], Value(i)) << n << " " << parsedKey(i);
    EXPECT_TRUE(v["absent key"].isNil());
    // Read immutable (small ones keep no hash slots), every key is found,
    // and a key one byte longer or shorter is not.
    Value fixed = objectFromJSONString(text);
    ASSERT_EQ(fixed.count(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const std::string k = parsedKey(i);
      EXPECT_EQ(fixed[k], Value(i)) << n << " " << k;
      EXPECT_TRUE(fixed[k + "x"].isNil()) << n << " " << k;
      // The last byte of each key is a digit, so the cut never splits the two-byte character. The
      // key "0" becomes the empty key when cut, which the second condition lets through.
      EXPECT_TRUE(fixed[k.substr(0, k.size() - 1)].isNil() || k.size() == 1) << n << " " << k;
    }
    EXPECT_TRUE(fixed["absent key"].isNil());
    // Growing past the parsed capacity keeps every key findable.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(d->setObject(-i, "extra" + std::to_string(i)));
    // Adding as many members as were parsed makes the dictionary grow. The extra keys carry
    // negative values, so a lookup that lands on the wrong member is noticed.
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(v["extra" + std::to_string(i)], Value(-i)) << n;
      EXPECT_EQ(v[parsedKey(i)], Value(i)) << n;
    }
  }
}

TEST(ZELTJSONContainers, RecordsWithTheKeysOfTheOneBefore) {
  // Small objects that share their keys with the one before them, or almost
  // (one key more or fewer, another key, the same keys in another order, a
  // repeated key, the same keys deeper down): each reads as the same object
  // made member by member, and behaves as one in every way.
  struct Case {
    // One record as it stands in the document, between the others that differ from it slightly.
    std::string text;
    // What the record must read as, in member order. For {"id":7,"name":"g","id":8} this is id 8
    // first and then name: the repeat changes the value but keeps the place.
    std::vector<std::pair<std::string, Value>> members;
  };
  const std::vector<Case> records = {
      {R"({"id":1,"name":"a","pos":[1,2]})",
       {{"id", 1}, {"name", "a"}, {"pos", Value::array({1, 2})}}},
      {R"({"id":2,"name":"b","pos":[3,4]})",
       {{"id", 2}, {"name", "b"}, {"pos", Value::array({3, 4})}}},
      {R"({"id":3,"name":"c"})", {{"id", 3}, {"name", "c"}}},
      {R"({"id":4,"name":"d","pos":[],"x":0})",
       {{"id", 4}, {"name", "d"}, {"pos", Value::array()}, {"x", 0}}},
      {R"({"id":5,"nam":"e","pos":[5]})", {{"id", 5}, {"nam", "e"}, {"pos", Value::array({5})}}},
      {R"({"name":"f","id":6,"pos":[6]})", {{"name", "f"}, {"id", 6}, {"pos", Value::array({6})}}},
      {R"({"id":7,"name":"g","id":8})", {{"id", 8}, {"name", "g"}}},
      {R"({"id":9,"name":"h","pos":{"id":10,"name":"i","pos":null}})",
       {{"id", 9},
        {"name", "h"},
        {"pos", Value::dict({{"id", 10}, {"name", "i"}, {"pos", Value::null()}})}}},
      {R"({"id":11,"name":"j","pos":[7,8]})",
       {{"id", 11}, {"name", "j"}, {"pos", Value::array({7, 8})}}},
  };
  std::string doc = "[";
  // Joins the records into one array, since the effect of a preceding record can be seen only when
  // they are parsed together.
  for (const Case& c : records) doc += (doc.size() > 1 ? "," : "") + c.text;
  doc += "]";
  auto r = parse(doc);
  ASSERT_TRUE(r.value.isArray()) << message(r.error);
  ASSERT_EQ(r.value.count(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Value v = r.value[i];
    // Built by hand and so independent of the parser; the comparisons below hold the parsed record
    // against it through different calls.
    const Value expected = Value::dict(records[i].members);
    EXPECT_EQ(v, expected) << records[i].text;
    EXPECT_EQ(v.entries(), expected.entries()) << records[i].text;
    EXPECT_EQ(serialize(v), serialize(expected)) << records[i].text;
    EXPECT_EQ(serialize(v, ZJSerializeOptionPretty), serialize(expected, ZJSerializeOptionPretty));
    for (const auto& [key, value] : expected.entries()) EXPECT_EQ(v[key], value) << key;
    // "na" is a prefix of "nam" and "name", and "names" is an extension. Neither may be found,
    // whatever the record shares with its neighbours.
    EXPECT_TRUE(v["na"].isNil());
    EXPECT_TRUE(v["names"].isNil());
    auto d = zjDict(v);
    ASSERT_TRUE(d);
    const std::vector<std::string> expectedKeys = expected.keys();
    EXPECT_EQ(d->keyEnumerator().allObjects(),
              Value::array(std::vector<Value>(expectedKeys.begin(), expectedKeys.end())));
    // getObjects fills the arrays it is given, so both are sized to the count beforehand.
    std::vector<Value> objects(d->count());
    std::vector<std::string> keys(d->count());
    d->getObjects(objects.data(), keys.data());
    EXPECT_EQ(keys, expected.keys());
    // A record that shares its keys with others is still immutable and must refuse even a key it
    // already has.
    EXPECT_FALSE(d->setObject(1, "id"));
    // A mutable copy is a dictionary of its own that changes alone.
    os::MutableDict copy = os::MutableDict::from(v.mutableCopy());
    copy.set("id", Value(-1));
    copy.remove("name");
    // The copy has just lost "name" and changed "id". If it still shared anything changeable with
    // the parsed record, the difference would show here.
    EXPECT_EQ(v, expected);
    EXPECT_EQ(copy["id"], Value(-1));
    EXPECT_TRUE(copy["name"].isNil());
  }
}

TEST(ZELTJSONContainers, RepeatedKeyKeepsLastValueAfterCacheTurnover) {
  // Enough distinct strings between the two "dup" keys that the string cache
  // has replaced the first one's item: the second is a different key object
  // with the same text, and must still replace the first member.
  std::string text = R"({"dup":1,"list":[)";
  // 6000 distinct strings come between the two "dup" keys, so the second one can no longer be
  // recognized by the address of its string.
  for (int i = 0; i < 6000; ++i) {
    if (i) text += ",";
    text += "\"s" + std::to_string(i) + "\"";
  }
  text += R"(],"dup":2,"last":3})";
  auto r = parse(text);
  ASSERT_TRUE(r.value.isDict()) << message(r.error);
  // Three members and not four: the second "dup" replaced the first one's value in place, so the
  // key stays in front.
  EXPECT_EQ(r.value.keys(), (std::vector<std::string>{"dup", "list", "last"}));
  EXPECT_EQ(r.value["dup"], Value(2));
  EXPECT_EQ(r.value["list"].count(), 6000u);
}

TEST(ZELTJSONContainers, ContainersOutliveTheirDocumentWhereverReleased) {
  // What is kept of a document (a container, its copy, a key enumerator,
  // a string) stays whole after the rest is gone, on the parsing thread or
  // another one, and a document holding another document's containers
  // releases both in either order (the sanitizers check the memory).
  for (bool elsewhere : {false, true}) {
    // Both rounds parse a fresh document, as the checks below release the pieces one after
    // another.
    Value doc = objectFromJSONString(R"({"a":[1,"x",{"n":null}],"d":{"k":"v","l":[]}})");
    ASSERT_TRUE(doc.isDict());
    std::shared_ptr<os::ArrayStorage> copy = zjArray(doc["a"])->copy(false);
    // The enumerator is taken from a nested dictionary and must keep it alive by itself once the
    // document is gone.
    ZJDictionaryEnumerator keys = zjDict(doc["d"])->keyEnumerator();
    Value kept = doc["a"];
    Value text = doc["d"]["k"];
    // Drops the root. From here on the copy, the enumerator, the kept array and the string hold
    // what is left of the document.
    doc = Value();
    auto check = [&] {
      // Still one storage under two owners, because the copy of an immutable container is the
      // container itself.
      EXPECT_EQ(copy.get(), kept.arrayStorage().get());
      EXPECT_EQ(Value(copy), Value::array({1, "x", Value::dict({{"n", Value::null()}})}));
      copy.reset();
      // An enumerator moves forward: after "k" has been returned, allObjects gives just the
      // remaining "l".
      EXPECT_EQ(keys.nextObject(), Value("k"));
      EXPECT_EQ(keys.allObjects(), Value::array({"l"}));
      // Assigning an enumerator over nothing releases the dictionary while the array and the
      // string are still held.
      keys = ZJDictionaryEnumerator(nullptr);
      EXPECT_EQ(kept[2]["n"], Value::null());
      kept = Value();
      EXPECT_EQ(text, Value("v"));
      text = Value();
    };
    if (elsewhere) {
      // The closure refers to the local variables, which is sound only because the thread is
      // joined before they go out of scope or are reset.
      std::thread(check).join();
    } else {
      check();
    }
  }
  for (bool outerFirst : {false, true}) {
    Value outer = mutableObjectFromJSONString(R"({"own":[{"a":1}]})");
    Value inner = objectFromJSONString(R"([{"b":"two"},[3]])");
    // Puts a container of one document into another. The inner dictionary stays immutable inside
    // the mutable outer one.
    os::MutableDict::from(outer).set("other", inner[0]);
    // Adds the whole inner document as well, so the outer one now reaches inner[0] by two paths.
    os::MutableArray::from(outer["own"]).add(inner);
    (outerFirst ? outer : inner) = Value();
    // Reads through whichever document is left. The text must be there whether the outer or the
    // inner one went first.
    EXPECT_EQ((outerFirst ? inner[0]["b"] : outer["other"]["b"]), Value("two"));
    outer = Value();
    inner = Value();
  }
}

TEST(ZELTJSONContainers, RemovalKeepsEveryOtherKeyFindable) {
  os::testing::LogCapture log;
  Value v = mutableObjectFromJSONString("{}");
  auto d = zjDict(v);
  const int n = 2000;
  // Growing from empty to 2000 members passes through many capacities before anything is removed.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(d->setObject(i, "k" + std::to_string(i)));
  // Removes k0, k3 and so on up to k1998. Keys that collided with a removed one must stay
  // reachable afterwards, which the loop below checks for each key.
  for (int i = 0; i < n; i += 3) ASSERT_TRUE(d->removeObjectForKey("k" + std::to_string(i)));
  // Removing a key that is not there counts as success; false is for refusals.
  EXPECT_TRUE(d->removeObjectForKey("absent"));
  // (n + 2) / 3 rounds up: 2002 / 3 is 667 removed keys, so 1333 remain.
  EXPECT_EQ(d->count(), static_cast<std::size_t>(n - (n + 2) / 3));
  for (int i = 0; i < n; ++i) {
    Value got = d->objectForKey("k" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_TRUE(got.isNil()) << i;
    } else {
      EXPECT_EQ(got, Value(i)) << i;
    }
  }
  // Order is insertion order, removals closing the gaps.
  std::vector<std::string> keys = v.keys();
  ASSERT_EQ(keys.size(), d->count());
  EXPECT_EQ(keys[0], "k1");
  EXPECT_EQ(keys[1], "k2");
  EXPECT_EQ(keys[2], "k4");
  // Replacing keeps the position.
  EXPECT_TRUE(d->setObject("again", "k1"));
  EXPECT_EQ(v.keys()[0], "k1");
  EXPECT_EQ(v["k1"], Value("again"));

  // Here a nil value is refused and k2 keeps its value, while MutableDict::set treats nil as a
  // removal.
  EXPECT_FALSE(d->setObject(Value(), "k2"));
  EXPECT_TRUE(
      log.contains("*** -[ZJDictionary setObject:forKey:]: attempt to insert nil value (key: k2)"));

  ZJDictionaryEnumerator e = d->keyEnumerator();
  EXPECT_EQ(e.nextObject(), Value("k1"));
  // One key has been consumed, so the rest is the count less one; after that the enumerator is
  // exhausted and gives nil.
  EXPECT_EQ(e.allObjects().count(), d->count() - 1);
  EXPECT_TRUE(e.nextObject().isNil());

  std::vector<Value> objects(d->count());
  std::vector<std::string> names(d->count());
  d->getObjects(objects.data(), names.data());
  EXPECT_EQ(names[1], "k2");
  // Also confirms that the refused nil above left k2 with its value 2.
  EXPECT_EQ(objects[1], Value(2));
}

// ---------------------------------------------------------------------------
// Serializer

TEST(ZELTJSONSerializer, CompactAndPretty) {
  Value one = Value::dict({{"a", 1}});
  EXPECT_EQ(JSONString(one), Value("{\"a\":1}"));
  EXPECT_EQ(serialize(one, ZJSerializeOptionPretty), "{\n  \"a\": 1\n}");
  // An empty array is not written as [] in pretty mode: the line break and the two spaces of
  // indentation stay.
  EXPECT_EQ(serialize(Value::array(), ZJSerializeOptionPretty), "[\n  \n]");
  // The keys separate two sort orders. In UTF-16, U+1F600 starts with D83D and sorts before FF41;
  // in UTF-8 it starts with F0 and would sort after EF. Comparing bytes would swap the last two
  // members.
  Value nested = Value::dict({{"b", Value::array({1, Value::dict({{"y", 2}, {"x", 3}})})},
                              {"a", Value::null()},
                              {"\xC3\xA9", 1},
                              {"\xF0\x9F\x98\x80", 2},
                              {"\xEF\xBD\x81", 3},
                              {"B", 4}});
  // The compact form keeps the order in which the members were given, including inside the nested
  // dictionary.
  EXPECT_EQ(serialize(nested),
            "{\"b\":[1,{\"y\":2,\"x\":3}],\"a\":null,\"\xC3\xA9\":1,\"\xF0\x9F\x98\x80\":2,"
            "\"\xEF\xBD\x81\":3,\"B\":4}");
  // Pretty printing sorts keys in UTF-16 order (U+1F600 before U+FF41).
  EXPECT_EQ(serialize(nested, ZJSerializeOptionPretty),
            "{\n  \"B\": 4,\n  \"a\": null,\n  \"b\": [\n    1,\n    {\n      \"x\": 3,\n      "
            "\"y\": 2\n    }\n  ],\n  \"\xC3\xA9\": 1,\n  \"\xF0\x9F\x98\x80\": 2,\n  "
            "\"\xEF\xBD\x81\": 3\n}");
  EXPECT_EQ(JSONData(one), Value(os::dataFromString("{\"a\":1}")));
}

TEST(ZELTJSONSerializer, Scalars) {
  // Doubles are written with up to 17 significant digits, enough to read back the same value,
  // hence 0.10000000000000001. A whole double loses its point: 1.0 is written as 1 and will be
  // read as an integer, while -0 still reads as a double.
  Value v = Value::array(
      {true, false, Value::null(), 0, -7, std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::uint64_t>::max(), 0.1, -0.0, 1.0, 1e300, 4.9406564584124654e-324});
  EXPECT_EQ(serialize(v),
            "[true,false,null,0,-7,-9223372036854775808,18446744073709551615,0.10000000000000001,"
            "-0,1,1.0000000000000001e+300,4.9406564584124654e-324]");
  os::ErrorPtr error;
  // Neither value has a JSON form, and one of them inside an array makes the whole call fail
  // rather than being written as null.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(JSONStringWithOptions(Value::array({bad}), 0, &error).isNil());
    EXPECT_EQ(message(error),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
  }
}

TEST(ZELTJSONSerializer, StringEscaping) {
  struct Case {
    std::string text;
    ZJSerializeOptionFlags options;
    // The expected text includes the outer quotes, since the loop asks for them.
    std::string json;
  };
  // Control characters without a short escape get four lower-case hex digits, while 7F is written
  // as it is. U+1F600 needs a pair: 1F600 - 10000 = F600, whose upper ten bits give d83d and lower
  // ten bits de00.
  const std::vector<Case> cases = {
      {"a\tb/c", 0, R"("a\tb/c")"},
      {"a\tb/c", ZJSerializeOptionEscapeForwardSlashes, R"("a\tb\/c")"},
      {"\"\\\b\f\n\r\x01\x1f\x7f", 0, "\"\\\"\\\\\\b\\f\\n\\r\\u0001\\u001f\x7f\""},
      {"\xC3\xA9", 0, "\"\xC3\xA9\""},
      {"\xC3\xA9", ZJSerializeOptionEscapeUnicode, R"("\u00e9")"},
      {"\xF0\x9F\x98\x80", ZJSerializeOptionEscapeUnicode, R"("\ud83d\ude00")"},
      {"x\xE4\xB8\xADy", ZJSerializeOptionEscapeUnicode, R"("x\u4e2dy")"},
  };
  for (const auto& c : cases) {
    os::ErrorPtr error;
    Value s = JSONStringWithOptions_includeQuotes(Value(c.text), c.options, true, &error);
    EXPECT_EQ(s, Value(c.json)) << c.text << " " << message(error);
  }
  // Leaving out the quotes affects the outer pair only; the one inside the text is still escaped.
  EXPECT_EQ(JSONStringWithOptions_includeQuotes(Value("a\"b"), 0, false), Value("a\\\"b"));
  EXPECT_EQ(JSONDataWithOptions_includeQuotes(Value("a"), 0, false),
            Value(os::dataFromString("a")));
  EXPECT_EQ(JSONString(Value("x/y")), Value("\"x/y\""));
  // Strings that are not valid UTF-8 cannot be written.
  os::ErrorPtr error;
  // C3 announces a two-byte character, but "(" cannot be its second byte. The writer reports an
  // error here and puts in no replacement character.
  EXPECT_TRUE(JSONStringWithOptions(Value::array({"\xC3("}), 0, &error).isNil());
  EXPECT_EQ(message(error), "An error occurred converting the contents of a NSString to UTF8.");
}

TEST(ZELTJSONSerializer, EscapesAtEveryPosition) {
  // Each character that needs care at every position of a longer plain
  // text (the writer skips plain text several bytes at a time).
  struct Special {
    // The character under test by itself; json holds what exactly this part must become under the
    // given options.
    std::string text;
    ZJSerializeOptionFlags options;
    std::string json;
  };
  const Special specials[] = {
      {"\"", 0, "\\\""},
      {"\\", 0, "\\\\"},
      {"\n", 0, "\\n"},
      {"\x01", 0, "\\u0001"},
      {"/", 0, "/"},
      {"/", ZJSerializeOptionEscapeForwardSlashes, "\\/"},
      {"\xC3\xA9", 0, "\xC3\xA9"},
      {"\xC3\xA9", ZJSerializeOptionEscapeUnicode, "\\u00e9"},
  };
  // With 24 plain letters the special character can stand at 25 places, from before the first
  // letter to after the last. A step that skipped too far would pass over it at some of them.
  const std::string plain = "abcdefghijklmnopqrstuvwx";
  for (const Special& sp : specials) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string text = plain.substr(0, at) + sp.text + plain.substr(at);
      const std::string json = "\"" + plain.substr(0, at) + sp.json + plain.substr(at) + "\"";
      Value s = JSONStringWithOptions_includeQuotes(Value(text), sp.options, true);
      EXPECT_EQ(s, Value(json)) << sp.json << " at " << at;
    }
  }
}

TEST(ZELTJSONSerializer, RepeatedObjectsAreWrittenIdentically) {
  // One string with quotes and a non-ASCII character, added 1000 times, so that any reuse of
  // earlier output must reproduce the escaping exactly.
  Value shared("same \"text\" \xC3\xA9");
  std::vector<Value> items;
  for (int i = 0; i < 1000; ++i) {
    items.push_back(shared);
    // Gives seven distinct doubles that come round again and again, between strings that repeat
    // and strings that do not.
    items.push_back(0.1 * (i % 7));
    items.push_back(Value("v" + std::to_string(i)));
  }
  Value array = Value::array(items);
  std::string json = serialize(array);
  Value back = objectFromJSONString(json);
  // When i % 7 is 0 the item is 0.0, which is written as 0 and comes back as an integer. The
  // comparison so relies on equal numbers of different kinds being equal values.
  EXPECT_EQ(back, array);
  // Each round adds three items, so 2997 = 3 * 999 is the shared string of the last round.
  EXPECT_EQ(back[2997], Value(shared));
}

TEST(ZELTJSONSerializer, RoundTripsEveryKind) {
  Value doc = Value::dict({{"string", "text with \"quotes\", \\ / \xE4\xB8\xAD\xF0\x9F\x98\x80"},
                           {"int", -42},
                           {"big", std::numeric_limits<std::uint64_t>::max()},
                           {"double", 3.141592653589793},
                           {"tiny", 5e-324},
                           {"negzero", -0.0},
                           {"true", true},
                           {"false", false},
                           {"null", Value::null()},
                           {"empty", ""},
                           {"array", Value::array({1, Value::array(), Value::dict()})},
                           {"object", Value::dict({{"k", Value::array({"v"})}})}});
  // Tries no options, three single flags and the three combined. They may change how the text
  // looks, but not the value it reads back as.
  for (ZJSerializeOptionFlags options : {0u, 1u, 2u, 16u, 1u | 2u | 16u}) {
    std::string json = serialize(doc, options);
    auto r = parse(json);
    EXPECT_EQ(r.value, doc) << json << message(r.error);
    // Checked apart from the equality above, which a lost minus sign would pass.
    EXPECT_TRUE(std::signbit(r.value["negzero"].asDouble()));
    EXPECT_TRUE(r.value["big"].isUInt());
  }
}

TEST(ZELTJSONSerializer, TypeRequirementsAndErrors) {
  os::ErrorPtr error;
  // JSONStringWithOptions wants an array or a dictionary at the top, so a string is refused
  // although it could be written.
  EXPECT_TRUE(JSONStringWithOptions(Value("x"), 0, &error).isNil());
  EXPECT_EQ(message(error),
            "Unable to serialize object class NSString, expected a NSArray or NSDictionary.");
  // The variant with the quotes argument has the opposite rule and takes only a string.
  EXPECT_TRUE(JSONStringWithOptions_includeQuotes(Value(1), 0, true, &error).isNil());
  EXPECT_EQ(message(error), "Unable to serialize object class NSNumber, expected a NSString.");
  EXPECT_TRUE(
      ZJSerializer::serializeObject(Value::array(), 0, 3, nullptr, nullptr, {}, &error).isNil());
  EXPECT_EQ(message(error), "Unknown encode as type.");
  EXPECT_EQ(error->domain(), "ZJErrorDomain");
  EXPECT_EQ(error->code(), -1);
  // Any value, no type requirement.
  EXPECT_EQ(ZJSerializer::serializeObject(Value(12), 0, ZJEncodeOptionAsString), Value("12"));
  // The same number that serializeObject has just written: the type requirement belongs to the
  // convenience call, not to the writer.
  EXPECT_TRUE(JSONString(Value(12)).isNil());

  // Dates and raw data have no JSON form. Without a formatter they are an error wherever they
  // occur, and the message names their class.
  Value date = Value(os::Date{0});
  EXPECT_TRUE(JSONStringWithOptions(Value::array({date}), 0, &error).isNil());
  EXPECT_EQ(message(error), "Unable to serialize object class NSDate.");
  EXPECT_TRUE(JSONStringWithOptions(Value::array({os::dataFromString("x")}), 0, &error).isNil());
  EXPECT_EQ(message(error), "Unable to serialize object class NSData.");
}

// The writer has no separate message for a cycle: following one runs into the nesting limit, which
// ends the walk with an error.
TEST(ZELTJSONSerializer, CyclesAndDepthAreBounded) {
  os::MutableArray a;
  a.add(1);
  a.add(a.value());  // contains itself
  os::ErrorPtr error;
  EXPECT_TRUE(JSONStringWithOptions(a.value(), 0, &error).isNil());
  EXPECT_EQ(message(error), "Maximum nesting depth (512) exceeded.");
  a.removeAt(1);  // break the cycle so the storage is freed
}

// The formatter is asked only about values the writer cannot handle, and what it returns is
// written in their place.
TEST(ZELTJSONSerializer, BlockFormatter) {
  Value doc = Value::array({Value(os::Date{10}), 1, Value(os::Date{20})});
  int calls = 0;
  // Counts its calls through a reference, so the total can be checked after the call.
  ZJSerializeBlock block = [&](const Value& v) -> Value {
    ++calls;
    return Value(os::format("date:%@", v.date().timeIntervalSince1970));
  };
  os::ErrorPtr error;
  Value s = JSONStringWithOptions_serializeUnsupportedClassesUsingBlock(doc, 0, block, &error);
  EXPECT_EQ(s, Value("[\"date:10\",1,\"date:20\"]")) << message(error);
  // Two calls for three elements: the integer is written directly and never reaches the block.
  EXPECT_EQ(calls, 2);
  // A replacement that is itself unsupported.
  ZJSerializeBlock bad = [](const Value&) { return Value(os::dataFromString("d")); };
  // A replacement must itself be writable. The message names both classes, so one can see which
  // original value the formatter failed on.
  EXPECT_TRUE(
      JSONDataWithOptions_serializeUnsupportedClassesUsingBlock(doc, 0, bad, &error).isNil());
  EXPECT_EQ(message(error),
            "Unable to serialize object class NSData that was returned by the unsupported class "
            "formatter.  Original object class was NSDate.");
  // A formatter that gives nothing.
  ZJSerializeBlock none = [](const Value&) { return Value(); };
  // A nil answer means no replacement, and the error is then the same as without a formatter.
  EXPECT_TRUE(
      JSONStringWithOptions_serializeUnsupportedClassesUsingBlock(doc, 0, none, &error).isNil());
  EXPECT_EQ(message(error), "Unable to serialize object class NSDate.");
  // Replacement containers are written like any other.
  ZJSerializeBlock wrap = [](const Value& v) {
    // The replacement may be a container; its contents go through the writer in the usual way.
    return Value::dict({{"t", v.date().timeIntervalSince1970}});
  };
  EXPECT_EQ(JSONStringWithOptions_serializeUnsupportedClassesUsingBlock(doc, 0, wrap),
            Value("[{\"t\":10},1,{\"t\":20}]"));
}

// Delegate that turns dates into their seconds since 1970 and declines anything else. It
// recognizes exactly one selector, which lets the tests try a valid and an unknown one.
class SecondsFormatter : public ZJSerializerDelegate {
 public:
  // The serializer refuses a selector for which this returns false, with an error of its own.
  bool respondsToSelector(std::string_view selector) const override {
    return selector == "formatObject:";
  }
  Value performSelector(std::string_view selector, const Value& object) override {
    // Returns nil, meaning no replacement, for another selector or for a value that is not a date,
    // so date() below is only called on a date.
    if (selector != "formatObject:" || !object.isDate()) return Value();
    return Value(object.date().timeIntervalSince1970);
  }
};

TEST(ZELTJSONSerializer, DelegateFormatter) {
  // Passed by plain address, so it has to live at least as long as the calls that use it.
  SecondsFormatter formatter;
  Value doc = Value::dict({{"when", Value(os::Date{1.5})}});
  os::ErrorPtr error;
  EXPECT_EQ(JSONStringWithOptions_serializeUnsupportedClassesUsingDelegate(doc, 0, &formatter,
                                                                           "formatObject:", &error),
            Value("{\"when\":1.5}"))
      << message(error);
  EXPECT_EQ(JSONDataWithOptions_serializeUnsupportedClassesUsingDelegate(doc, 0, &formatter,
                                                                         "formatObject:"),
            Value(os::dataFromString("{\"when\":1.5}")));
  // The block goes first; the delegate only when the block gives nothing.
  ZJSerializeBlock block = [](const Value&) { return Value("from block"); };
  // Block and delegate are both given here, and the block's text wins although the delegate could
  // have answered.
  EXPECT_EQ(ZJSerializer::serializeObject(doc, 0, ZJEncodeOptionAsString, block, &formatter,
                                          "formatObject:"),
            Value("{\"when\":\"from block\"}"));
  ZJSerializeBlock empty = [](const Value&) { return Value(); };
  // With a block that gives nil, the same call falls back to the delegate and writes 1.5.
  EXPECT_EQ(ZJSerializer::serializeObject(doc, 0, ZJEncodeOptionAsString, empty, &formatter,
                                          "formatObject:"),
            Value("{\"when\":1.5}"));

  os::testing::LogCapture log;
  // An empty selector is treated as a missing one: a delegate without a selector is a wrong call,
  // reported before anything is written.
  EXPECT_TRUE(
      JSONStringWithOptions_serializeUnsupportedClassesUsingDelegate(doc, 0, &formatter, "", &error)
          .isNil());
  EXPECT_EQ(message(error),
            "The delegate argument is not NULL, but the selector argument is NULL.");
  // The selector is present but the delegate does not know it. This gets a message of its own,
  // which also goes to the log.
  EXPECT_TRUE(JSONStringWithOptions_serializeUnsupportedClassesUsingDelegate(doc, 0, &formatter,
                                                                             "other:", &error)
                  .isNil());
  EXPECT_EQ(message(error),
            "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the "
            "selector argument.");
  EXPECT_TRUE(log.contains("does not respond to the selector argument."));
}

TEST(ZELTJSONSerializer, BridgeMessageRoundTrip) {
  // What the game host does: parse a posted message with option 4, answer with JSONString.
  auto r = parse(
      "{\"action\":\"pay\",\"data\":{\"money\":6,\"good_name\":\"\xE9\x92\xBB\xE7\x9F\xB3\","
      "\"remark\":\"a'b\\u2028\"}}",
      ZJParseOptionLooseUnicode);
  ASSERT_TRUE(r.value.isDict()) << message(r.error);
  // The amount must still be an integer after parsing, so that its description is "6" without a
  // fraction.
  EXPECT_EQ(os::describe(r.value["data"]["money"]), "6");
  // Puts the parsed dictionary straight into a new one; values from a parse and values made by
  // hand can be mixed in one document.
  Value reply = Value::dict({{"action", "payNotify"}, {"data", r.value["data"]}});
  EXPECT_EQ(JSONString(reply),
            Value("{\"action\":\"payNotify\",\"data\":{\"money\":6,\"good_name\":"
                  "\"\xE9\x92\xBB\xE7\x9F\xB3\",\"remark\":\"a'b\xE2\x80\xA8\"}}"));
}

}  // namespace
