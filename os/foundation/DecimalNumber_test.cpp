/*
 * Checks base-10 number behaviour through the public interface: almost every case reads numbers
 * from text, applies one operation and compares the resulting description. Because the description
 * is the shortest plain text, that one comparison covers sign, digits and exponent together, and a
 * failed reading shows up as "NaN". Larger groups of cases are tables run by a loop that streams
 * the inputs, so a failure names its row. The tests share only a reading helper and a constant
 * rounding behaviour, so they can run in any order.
 */
#include "os/foundation/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "os/base/Describe.h"

namespace os::foundation {
namespace {

// Unreadable text gives NaN rather than an error, so a mistyped operand in a case surfaces as an
// "NaN" result.
DecimalNumber dec(std::string_view text) { return DecimalNumber::decimalNumberWithString(text); }

// Down is a floor, not a cut towards zero: at scale 2, -0.005 becomes -0.01 while 0.005 becomes 0.
constexpr DecimalRoundingBehavior kCentsDown{RoundingMode::Down, 2};

TEST(DecimalNumber, ReadsTextThatIsWhollyANumberElseNaN) {
  struct Case {
    const char* text;
    const char* description;
  };
  // "1e5000" is well formed but beyond the exponent range, whereas "1e" lacks its exponent digits;
  // both give NaN. "-0" loses its sign.
  const std::vector<Case> cases = {
      {"6.10", "6.1"},      {"0", "0"},           {"-0", "0"},        {"007", "7"},
      {"1200", "1200"},     {"-0.50", "-0.5"},    {" 12.5 ", "12.5"}, {"1e3", "1000"},
      {"2.5E-3", "0.0025"}, {"0.880000", "0.88"}, {".5", "0.5"},      {"+3", "3"},
      {"", "NaN"},          {"abc", "NaN"},       {"12abc", "NaN"},   {"1.2.3", "NaN"},
      {"--1", "NaN"},       {"NaN", "NaN"},       {"1e", "NaN"},      {"1e5000", "NaN"},
      {"six", "NaN"},       {"(null)", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dec(c.text).description(), c.description) << '"' << c.text << '"';
  }
  // Zero is stored with no digits, so the NaN flag must be what tells the two apart.
  EXPECT_TRUE(dec("x").isNaN());
  EXPECT_FALSE(dec("0").isNaN());
}

TEST(DecimalNumber, FromValues) {
  EXPECT_EQ(DecimalNumber::decimalNumberWithValue(Value("3")).description(), "3");
  EXPECT_EQ(DecimalNumber::decimalNumberWithValue(Value(3)).description(), "3");
  // The double nearest 0.88 is not exactly 0.88; going by its shortest text keeps the binary tail
  // out of the result.
  EXPECT_EQ(DecimalNumber::decimalNumberWithValue(Value(0.88)).description(), "0.88");
  EXPECT_EQ(DecimalNumber::decimalNumberWithValue(Value(-7)).description(), "-7");
  EXPECT_EQ(DecimalNumber::decimalNumberWithValue(Value::decimalNumber("1.50")).description(),
            "1.5");
  for (const Value& v : {Value(), Value::null(), Value(true), Value::array({1}),
                         Value(std::numeric_limits<double>::quiet_NaN()),
                         Value(std::numeric_limits<double>::infinity())}) {
    EXPECT_TRUE(DecimalNumber::decimalNumberWithValue(v).isNaN()) << os::describe(v);
  }
}

TEST(DecimalNumber, ArithmeticIsExactWhereBinaryIsNot) {
  // 6.10 x 10 is 61 (a binary product of 6.1 and 10 rounded up gives 62 when
  // it lands a hair above 61).
  EXPECT_EQ(dec("6.10").decimalNumberByMultiplyingBy(dec("10")).description(), "61");
  // As doubles, this sum would print as 0.30000000000000004.
  EXPECT_EQ(dec("0.1").decimalNumberByAdding(dec("0.2")).description(), "0.3");
  EXPECT_EQ(dec("1").decimalNumberBySubtracting(dec("0.9")).description(), "0.1");
  EXPECT_EQ(dec("19.99").decimalNumberByMultiplyingBy(dec("100")).description(), "1999");
}

TEST(DecimalNumber, SubtractAndMultiplyRoundedDownToAScale) {
  struct Case {
    const char* a;
    const char* op;
    const char* b;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // The cashier's worked example: money 10, coupon 3, discount 0.88.
      {"10", "-", "3", "7"},
      {"7", "*", "0.880000", "6.16"},
      {"10", "*", "0.800000", "8"},
      {"9.99", "*", "0.88", "8.79"},   // 8.7912
      {"1", "*", "0.333333", "0.33"},  // truncated, not rounded
      {"3", "-", "10", "-7"},
      {"0.005", "-", "0.01", "-0.01"},  // -0.005 down is -0.01
      {"-1.111", "*", "1", "-1.12"},    // towards negative infinity
      {"100", "-", "0", "100"},
      {"0", "*", "123.456", "0"},
      {"12.345", "-", "0.005", "12.34"},
      {"abc", "-", "1", "NaN"},
      {"1", "*", "", "NaN"},
  };
  for (const auto& c : cases) {
    const DecimalNumber a = dec(c.a), b = dec(c.b);
    // The operator is made a std::string because == on two char pointers compares addresses. Any
    // operator other than "-" multiplies.
    const DecimalNumber r = std::string(c.op) == "-"
                                ? a.decimalNumberBySubtracting(b, kCentsDown)
                                : a.decimalNumberByMultiplyingBy(b, kCentsDown);
    EXPECT_EQ(r.description(), c.expected) << c.a << c.op << c.b;
  }
}

TEST(DecimalNumber, RoundingModes) {
  struct Case {
    const char* value;
    RoundingMode mode;
    int scale;
    const char* expected;
  };
  // Bankers looks at parity only on an exact tie: 1.25 goes to 1.2 and 1.35 to 1.4, but 1.251 is
  // past the tie and goes to 1.3. A carry may lengthen the number, as 999.999 to 1000, and a
  // negative scale rounds left of the point, so -2 keeps hundreds.
  const std::vector<Case> cases = {
      {"1.25", RoundingMode::Plain, 1, "1.3"},     {"-1.25", RoundingMode::Plain, 1, "-1.3"},
      {"1.24", RoundingMode::Plain, 1, "1.2"},     {"1.25", RoundingMode::Bankers, 1, "1.2"},
      {"1.35", RoundingMode::Bankers, 1, "1.4"},   {"1.251", RoundingMode::Bankers, 1, "1.3"},
      {"1.21", RoundingMode::Up, 0, "2"},          {"-1.21", RoundingMode::Up, 0, "-1"},
      {"1.21", RoundingMode::Down, 0, "1"},        {"-1.21", RoundingMode::Down, 0, "-2"},
      {"61", RoundingMode::Up, 0, "61"},           {"61.6", RoundingMode::Up, 0, "62"},
      {"0.004", RoundingMode::Down, 2, "0"},       {"0.004", RoundingMode::Up, 2, "0.01"},
      {"999.999", RoundingMode::Plain, 2, "1000"}, {"1234", RoundingMode::Down, -2, "1200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        dec(c.value).decimalNumberByRoundingAccordingToBehavior({c.mode, c.scale}).description(),
        c.expected)
        << c.value << " scale " << c.scale << " mode " << static_cast<int>(c.mode);
  }
}

TEST(DecimalNumber, CompareAndConversions) {
  EXPECT_LT(dec("-1").compare(dec("0")), 0);
  EXPECT_EQ(dec("1.50").compare(dec("1.5")), 0);
  EXPECT_GT(dec("10").compare(dec("9.99")), 0);
  // Both have the single digit 1; only the exponents, -3 and -2, order them.
  EXPECT_LT(dec("0.001").compare(dec("0.01")), 0);
  EXPECT_LT(dec("NaN").compare(dec("-100")), 0);
  // Unlike a double's NaN, this one equals itself.
  EXPECT_TRUE(dec("x") == DecimalNumber::notANumber());
  EXPECT_TRUE(dec("-0.01").isNegative());
  EXPECT_FALSE(dec("-0").isNegative());
  EXPECT_TRUE(dec("0.00").isZero());

  EXPECT_EQ(dec("6.16").doubleValue(), 6.16);
  EXPECT_TRUE(std::isnan(dec("x").doubleValue()));
  EXPECT_EQ(dec("61.9").longLongValue(), 61);
  EXPECT_EQ(dec("-61.9").longLongValue(), -61);
  EXPECT_EQ(dec("0.5").longLongValue(), 0);
  EXPECT_EQ(dec("1e30").longLongValue(), std::numeric_limits<std::int64_t>::max());
  // The lowest limit's magnitude is one more than the highest limit, so it does not fit a positive
  // int64_t before negation.
  EXPECT_EQ(dec("-9223372036854775808").longLongValue(), std::numeric_limits<std::int64_t>::min());

  // "%@" of the value is the description.
  EXPECT_EQ(os::describe(dec("6.160").value()), "6.16");
  EXPECT_EQ(os::describe(dec("x").value()), "NaN");
}

TEST(DecimalNumber, KeepsThirtyEightDigitsAndItsRange) {
  const std::string forty(40, '9');
  // 40 nines round (half away from zero) to 1 followed by 40 zeros.
  EXPECT_EQ(dec(forty).description(), "1" + std::string(40, '0'));
  // The first 38 digits end in 78 and the dropped 91 is over half, so they become 79 followed by
  // two zeros.
  const std::string digits = "1234567890123456789012345678901234567891";  // 40 digits
  EXPECT_EQ(dec(digits).description(), "1234567890123456789012345678901234567900");
  // Beyond 10^1000: not a number; below 10^-1000: zero.
  EXPECT_TRUE(dec("1e600").decimalNumberByMultiplyingBy(dec("1e600")).isNaN());
  EXPECT_TRUE(dec("1e-600").decimalNumberByMultiplyingBy(dec("1e-600")).isZero());
  // The exact difference is 2000 nines, half of them after the point; rounding to 38 digits
  // carries all the way up to 10^1000, which is itself still in range.
  EXPECT_EQ(dec("1e1000").decimalNumberBySubtracting(dec("1e-1000")).description(),
            "1" + std::string(1000, '0'));
}

}  // namespace
}  // namespace os::foundation
