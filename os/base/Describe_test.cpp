/*
 * Pins the exact text of describe(), format() and formatv(), mostly with tables that pair an input
 * with its expected string. The scalar and container rows go through describe(), while the format
 * rows go through formatv() with a ready list of arguments. Two tests install a collection hook,
 * which is process-wide, so each removes it again before other tests can see its output. The
 * nesting tests build their input with nestedArrays() and look for the depth marker with
 * markerCount().
 */
#include "os/base/Describe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/ValuePrinter.h"

namespace os {
namespace {

// Doubles print the shortest digits that read back the same, so 0.1 + 0.2 needs all of
// 0.30000000000000004, and 1.1f shows the error it picked up when widened to double. Plain
// notation holds up to 1e16 and down to 0.0001; 1e17 and 0.00001 switch to an exponent. Dates drop
// the fraction of a second: 1709251199.9 stays at 23:59:59 rather than rounding into the next day.
TEST(DescribeTest, Scalars) {
  struct Case {
    Value v;
    const char* text;
  };
  const Case cases[] = {
      {Value(), "(null)"},
      {Value::null(), "<null>"},
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(42), "42"},
      {Value(-7), "-7"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(0.1), "0.1"},
      {Value(1.0), "1"},
      {Value(-2.25), "-2.25"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(1.0 / 3), "0.3333333333333333"},
      {Value(123456789.123), "123456789.123"},
      {Value(1e16), "10000000000000000"},
      {Value(1e17), "1e+17"},
      {Value(1.5e300), "1.5e+300"},
      {Value(0.0001), "0.0001"},
      {Value(0.00001), "1e-05"},
      {Value(-0.0), "-0"},
      {Value(std::numeric_limits<double>::infinity()), "inf"},
      {Value(std::nan("")), "nan"},
      {Value(1.1f), "1.100000023841858"},
      {Value("plain text"), "plain text"},
      {Value(""), ""},
      {Value(dataFromString("hello")), "<68656c6c 6f>"},
      {Value(Data{}), "<>"},
      {Value(Data{0, 1, 2, 3, 4, 5, 6, 0xff}), "<00010203 040506ff>"},
      {Value(Date{0}), "1970-01-01 00:00:00 +0000"},
      {Value(Date::fromReferenceDate(0)), "2001-01-01 00:00:00 +0000"},
      {Value(Date{-1}), "1969-12-31 23:59:59 +0000"},
      {Value(Date{1709251199.9}), "2024-02-29 23:59:59 +0000"},
      {Value(URL::parse("https://example.com/a?b=1#c")), "https://example.com/a?b=1#c"},
      {Value(Error::make("D", 3)), "Error Domain=D Code=3 \"(null)\""},
  };
  for (const auto& c : cases) {
    // The rows have no names, so the kind in the message helps to find the one that failed.
    EXPECT_EQ(describe(c.v), c.text) << Value::kindName(c.v.kind());
  }
}

// A number inside a container is quoted as soon as its text has a character other than a letter,
// digit or "_": 2.5 and -1 get quotes, 1 does not. A nested container writes its own indentation
// after what its parent has already written. So the dictionary inside "list", two levels down,
// opens after 8 + 8 = 16 spaces but closes after 8.
TEST(DescribeTest, ContainersInLogForm) {
  struct Case {
    Value v;
    const char* text;
  };
  const Case cases[] = {
      {Value::array(), "(\n)"},
      {Value::dict(), "{\n}"},
      {Value::array({1, 2}), "(\n    1,\n    2\n)"},
      {Value::dict({{"key", "value"}, {"b", 2.5}, {"c", -1}, {"d", true}}),
       "{\n    key = value;\n    b = \"2.5\";\n    c = \"-1\";\n    d = 1;\n}"},
      {Value::array(
           {"a_b1", "two words", "", "say \"hi\"", "back\\slash", "line\nbreak", "中文", "a.b"}),
       "(\n    a_b1,\n    \"two words\",\n    \"\",\n    \"say \\\"hi\\\"\",\n"
       "    \"back\\\\slash\",\n    \"line\\nbreak\",\n    \"\\U4e2d\\U6587\",\n    \"a.b\"\n)"},
      {Value::dict({{"a key", Value::null()}, {"", 1}}),
       "{\n    \"a key\" = \"<null>\";\n    \"\" = 1;\n}"},
      {Value::dict({{"list", Value::array({1, Value::dict({{"a", 1}})})}}),
       "{\n    list =     (\n        1,\n                {\n            a = 1;\n        }\n    "
       ");\n}"},
      {Value::array({Value::array({})}), "(\n        (\n    )\n)"},
      {Value::set({1}), "{(\n    1\n)}"},
      {Value::array({Value(dataFromString("ab")), true, Value()}),
       "(\n    <6162>,\n    1,\n    \"(null)\"\n)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.v), c.text);
  }
}

TEST(DescribeTest, CollectionHookReplacesArraysAndDictionaries) {
  // The hook's text carries the level and the element count, so "A0:2" below means an array of two
  // described at level 0.
  setCollectionDescriptionHook([](const Value& v, int level) {
    return std::string(v.isArray() ? "A" : "D") + std::to_string(level) + ":" +
           std::to_string(v.count());
  });
  EXPECT_EQ(describe(Value::array({1, 2})), "A0:2");
  EXPECT_EQ(describe(Value::dict({{"a", 1}})), "D0:1");
  EXPECT_EQ(format("%@", Value::array({})), "A0:0");
  EXPECT_EQ(describe(Value::set({1})), "{(\n    1\n)}");  // sets keep their form
  // Asking for the platform form bypasses the hook for the inner array as well, not just for the
  // outer one.
  EXPECT_EQ(platformCollectionDescription(Value::array({Value::array({1})})),
            "(\n        (\n        1\n    )\n)");
  // Without this reset the later tests would still get the hook's text.
  setCollectionDescriptionHook(nullptr);
  EXPECT_EQ(describe(Value::array({1})), "(\n    1\n)");
}

// Length modifiers choose how many bits are kept: -1 is ffffffff with %x and sixteen f's with %lx,
// and %hhd turns 300 into 300 - 256 = 44. A number too big for %d is still printed in full, but
// text read for %d stops at 2147483647. A precision on %s never leaves part of a character, so
// %.1s of a three-byte character is empty.
TEST(FormatTest, Specifiers) {
  auto url = URL::parse("sdklite://pay?x=1");
  struct Case {
    const char* fmt;
    // A "*" takes its width or precision from this list ahead of the value itself: {5, 42} with
    // "%*d" is 42 in a field of 5.
    std::vector<Value> args;
    const char* text;
  };
  // Ties that a double holds exactly round to the even digit, so 2.25 with one decimal gives 2.2.
  // An unknown conversion such as "%y" and a lone "%" are copied as they stand, while a conversion
  // that has run out of arguments leaves nothing behind.
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"%d", {42}, "42"},
      {"%i", {-5}, "-5"},
      {"%u", {7u}, "7"},
      {"%ld", {std::int64_t{-9000000000}}, "-9000000000"},
      {"%lld", {std::numeric_limits<std::int64_t>::max()}, "9223372036854775807"},
      {"%lu", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%llu", {123u}, "123"},
      {"%zi", {-3}, "-3"},
      {"%zu", {std::size_t{17}}, "17"},
      {"%x", {255}, "ff"},
      {"%X", {255}, "FF"},
      {"%02x", {5}, "05"},
      {"%02x%02x", {0xab, 0x1}, "ab01"},
      {"%08X", {0xABCD}, "0000ABCD"},
      {"%#x", {255}, "0xff"},
      {"%o", {8}, "10"},
      {"%x", {-1}, "ffffffff"},
      {"%lx", {-1}, "ffffffffffffffff"},
      {"%u", {-1}, "4294967295"},
      {"%hhd", {300}, "44"},
      {"%hu", {-1}, "65535"},
      {"%d", {std::int64_t{5000000000}}, "5000000000"},
      {"%c", {65}, "A"},
      {"%C", {0x4E2D}, "中"},
      {"%s", {"hi"}, "hi"},
      {"%s", {Value()}, "(null)"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%.1s", {"中文"}, ""},
      {"[%5s]", {"ab"}, "[   ab]"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"%f", {1.5}, "1.500000"},
      {"%.2f", {3.14159}, "3.14"},
      {"%.2f", {"2.005x"}, "2.00"},
      {"%0.1g", {0.25}, "0.2"},
      {"%e", {12345.678}, "1.234568e+04"},
      {"%E", {0.5}, "5.000000E-01"},
      {"%g", {0.0001}, "0.0001"},
      {"%g", {1e20}, "1e+20"},
      {"%10.3f|", {-1.0}, "    -1.000|"},
      {"%-8.2f|", {2}, "2.00    |"},
      {"%f", {true}, "1.000000"},
      {"100%%", {}, "100%"},
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {-42}, "-0042"},
      {"%+d", {5}, "+5"},
      {"%#d", {5}, "5"},
      {"% d", {5}, " 5"},
      {"%*d", {5, 42}, "   42"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*f", {1, 2.25}, "2.2"},
      {"%@", {Value()}, "(null)"},
      {"%@", {Value::null()}, "<null>"},
      {"%@", {true}, "1"},
      {"%@", {0.1}, "0.1"},
      {"%@", {Value(url)}, "sdklite://pay?x=1"},
      {"%@", {Value::array({1})}, "(\n    1\n)"},
      {"%@%@", {"2024-01-01", "user"}, "2024-01-01user"},
      {"[%6@]", {"ab"}, "[    ab]"},
      {"%d", {"123abc"}, "123"},
      {"%d", {" -7"}, "-7"},
      {"%d", {"99999999999"}, "2147483647"},
      {"%lld", {"99999999999"}, "99999999999"},
      {"%d", {2.9}, "2"},
      {"%d", {Value()}, "0"},
      {"%ld", {true}, "1"},
      {"%2$@ %1$@", {"a", "b"}, "b a"},
      {"%1$d %1$d", {3}, "3 3"},
      {"%d and %d", {1}, "1 and "},
      {"a%@b%@c", {"x"}, "axbc"},
      {"%", {}, "%"},
      {"50%", {}, "50%"},
      {"%y", {1}, "%y"},
      {"%n", {1}, ""},
      {"%ld%%", {50}, "50%"},
      {"%s=%@&", {"k", 3}, "k=3&"},
      {"%S", {"wide"}, "wide"},
  };
  for (const auto& c : cases) {
    // Each row has its own number of arguments, so the table calls formatv() with a vector instead
    // of the format() template.
    EXPECT_EQ(formatv(c.fmt, c.args), c.text) << "format \"" << c.fmt << "\"";
  }
}

TEST(FormatTest, PointersAndTemplateArguments) {
  auto object = std::make_shared<Object>();
  std::string p = format("%p", object);
  // The address differs from run to run, so only the prefix is checked; rfind with position 0
  // matches at the start and nowhere else.
  EXPECT_EQ(p.rfind("0x", 0), 0u);
  // An integer is accepted as a pointer value and printed in hexadecimal.
  EXPECT_EQ(format("%p", 0x1f), "0x1f");
  EXPECT_EQ(format("%@-%d-%s-%.1f", "a", 2, std::string("c"), 4.25), "a-2-c-4.2");
  // Widths larger than any buffer are cut to a sane size rather than crashing.
  EXPECT_EQ(format("%99999999d", 1).size(), 4096u);
}

// Wraps the string "core" in exactly `depth` arrays, one per round, so depth 0 gives the bare
// string. Finding "core" in a description proves that the innermost level was reached.
Value nestedArrays(std::size_t depth) {
  Value v = Value("core");
  for (std::size_t i = 0; i < depth; ++i) v = Value::array({v});
  return v;
}

std::size_t markerCount(const std::string& text) {
  std::size_t n = 0;
  // The search resumes after the three dots just found, so overlapping dots are not counted twice:
  // "......" counts as two.
  for (std::size_t at = text.find("..."); at != std::string::npos; at = text.find("...", at + 3)) {
    ++n;
  }
  return n;
}

// Descriptions stop kDescriptionMaxDepth containers down with the marker, so
// describing a value nested any depth returns (a recursive description
// overflows the stack long before 100,000 levels).
TEST(DescribeTest, DeepNestingStopsAtTheLimitWithAMarker) {
  // The expectations below are written for these two values; if either changes, the test stops
  // here instead of failing in less obvious ways.
  ASSERT_EQ(kDescriptionMaxDepth, 512u);
  ASSERT_STREQ(kDescriptionTooDeepMarker, "...");

  // The limit is inclusive: 512 arrays are all opened and the string inside them is printed.
  std::string atLimit = describe(nestedArrays(kDescriptionMaxDepth));
  EXPECT_EQ(markerCount(atLimit), 0u);
  EXPECT_NE(atLimit.find("core"), std::string::npos);

  // With one array more, the innermost array becomes the marker and "core" goes with it.
  std::string deeper = describe(nestedArrays(kDescriptionMaxDepth + 1));
  EXPECT_EQ(markerCount(deeper), 1u);
  EXPECT_EQ(deeper.find("core"), std::string::npos);
  // The marker stands where the 513th container's opening bracket would.
  std::string line = "\n" + std::string(4 * 2 * kDescriptionMaxDepth, ' ') + "...\n";
  // The line has 4 * 2 * 512 = 4096 spaces: 2048 for an element of the 512th array and 2048 for
  // the indentation of the container that the marker replaces.
  EXPECT_NE(deeper.find(line), std::string::npos);

  Value deepest = nestedArrays(100000);
  std::string text = describe(deepest);
  EXPECT_EQ(markerCount(text), 1u);
  EXPECT_EQ(text.find("core"), std::string::npos);
  // The thread's count is back to zero: a shallow value describes in full.
  EXPECT_EQ(describe(Value::array({Value::array({1})})), "(\n        (\n        1\n    )\n)");
  // A string "..." is quoted, never taken for the marker.
  EXPECT_EQ(describe(Value::array({"..."})), "(\n    \"...\"\n)");
}

TEST(DescribeTest, DeepNestingThroughAHookStopsAtTheLimitToo) {
  // A hook that describes elements with describe() again, like the channel
  // layer's: the limit counts every container description on the thread.
  setCollectionDescriptionHook([](const Value& container, int) {
    std::string out = "[";
    // Calling describe() for each element re-enters the hook one container deeper, so the depth
    // has to be counted across these separate calls.
    for (const Value& e : container.items()) out += describe(e) + ";";
    return out + "]";
  });
  std::string text = describe(nestedArrays(100000));
  // The hook is removed before the checks, so it cannot reach the tests that follow.
  setCollectionDescriptionHook(nullptr);
  EXPECT_EQ(markerCount(text), 1u);
  // Each hook call writes one "[" before its elements, so 512 brackets followed directly by the
  // marker show that the 513th array never reached the hook.
  EXPECT_EQ(text.rfind(std::string(kDescriptionMaxDepth, '[') + "...", 0), 0u);
}

}  // namespace
}  // namespace os
