/*
 * Checks the number readers with tables of texts and expected results, one table for each kind of
 * reading. Each loop prints the quoted text on failure, which identifies the row, so a new case
 * needs only a new row.
 */
#include "os/base/Number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace os {
namespace {

TEST(NumberTest, IntegerReading) {
  // One text carries two expected values because the limits differ: "2147483648" clamps to INT_MAX
  // as an int but fits in 64 bits. The rows next to each limit check the last value that fits and
  // the first that does not.
  struct Case {
    std::string text;
    int i;
    std::int64_t ll;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"42", 42, 42},
      {"  \t\n-17xyz", -17, -17},
      {"+8", 8, 8},
      {"007", 7, 7},
      {"3.99", 3, 3},
      {"1e5", 1, 1},
      {"- 5", 0, 0},
      {"--5", 0, 0},
      {"0x1A", 0, 0},
      {"2147483647", INT_MAX, 2147483647LL},
      {"2147483648", INT_MAX, 2147483648LL},
      {"-2147483648", INT_MIN, -2147483648LL},
      {"-2147483649", INT_MIN, -2147483649LL},
      {"9223372036854775807", INT_MAX, LLONG_MAX},
      {"9223372036854775808", INT_MAX, LLONG_MAX},
      {"-9223372036854775808", INT_MIN, LLONG_MIN},
      {"-99999999999999999999999", INT_MIN, LLONG_MIN},
      {"123456789012345678901234567890", INT_MAX, LLONG_MAX},
      {"\xe3\x80\x80"
       "5",
       0, 0},  // ideographic space is not skipped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intValueOf(c.text), c.i) << "\"" << c.text << "\"";
    EXPECT_EQ(integerValueOf(c.text), c.ll) << "\"" << c.text << "\"";
  }
}

TEST(NumberTest, DoubleReading) {
  struct Case {
    std::string text;
    double d;
  };
  // EXPECT_EQ compares exactly, so "0.1" must read as the same double as the literal. "3.0e2.5"
  // stops at the second point and gives 300. The rows with exponents of 400 and -400 reach the
  // out-of-range branch.
  const Case cases[] = {
      {"", 0},
      {"x1", 0},
      {"1.5", 1.5},
      {"  -2.25abc", -2.25},
      {"+.5", 0.5},
      {"5.", 5},
      {".", 0},
      {"-", 0},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"2e", 2},
      {"2e+", 2},
      {"3.0e2.5", 300},
      {"0x10", 0},
      {"inf", 0},
      {"nan", 0},
      {"1,5", 1},
      {"0.1", 0.1},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0},
      {"0.000000000000000000000000000000001e-300", 0},
      {"12345678901234567890123456789", 1.2345678901234568e28},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doubleValueOf(c.text), c.d) << "\"" << c.text << "\"";
  }
  // A long run of digits overflowing to infinity.
  EXPECT_EQ(doubleValueOf(std::string(400, '9')), HUGE_VAL);
}

TEST(NumberTest, BoolReading) {
  struct Case {
    const char* text;
    bool b;
  };
  // The rows cover the order of skipping, white space, then sign, then zeros: "+00t" is true
  // because "t" is the first character left, and "-" is false because nothing is left.
  const Case cases[] = {
      {"", false},    {"Y", true},      {"yes", true}, {"T", true},    {"true", true},
      {"t", true},    {"1", true},      {"9", true},   {"0", false},   {"000", false},
      {"007", true},  {"-1", true},     {"+0", false}, {"  y", true},  {"N", false},
      {"NO", false},  {"false", false}, {"on", false}, {"0.5", false}, {"-", false},
      {"+00t", true}, {" \n 1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boolValueOf(c.text), c.b) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace os
