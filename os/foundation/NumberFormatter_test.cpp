/*
 * Checks the formatter against fixed tables of text, and checks the reader without ICU against the
 * formatter itself, which acts as the reference in the en_US_POSIX locale. That comparison covers
 * hand-picked edge cases first and then 20000 generated texts, and it asks for the same kind and
 * the same bits. The last two tests cover the locale: what the decimal separator does to the
 * result, and where a new formatter takes its locale from.
 */
#include "os/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/foundation/Environment.h"

namespace os::foundation {
namespace {

TEST(NumberFormatter, ReadsOnlyTextThatIsWhollyANumber) {
  NumberFormatter formatter;
  // Set explicitly because a new formatter takes the preferred language of the environment, which
  // would make the results depend on the machine.
  formatter.setLocaleIdentifier("en_US_POSIX");
  EXPECT_EQ(formatter.localeIdentifier(), "en_US_POSIX");
  struct Case {
    const char* text;
    Value number;  // nil: not a number
  };
  // "1,234" is nil because grouping is off, so the parse stops at the comma with text left over.
  // The last entry is not valid UTF-8 and is turned away before ICU sees it.
  const std::vector<Case> cases = {
      {"12", Value(12)},
      {"-12", Value(-12)},
      {"0", Value(0)},
      {"12.5", Value(12.5)},
      {"-0.25", Value(-0.25)},
      {"1", Value(1)},
      {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
      {"abc", Value()},
      {"12a", Value()},
      {"a12", Value()},
      {"12 ", Value()},
      {"1 2", Value()},
      {"1,234", Value()},
      {"", Value()},
      {"-", Value()},
      {"true", Value()},
      {"\xff\xfe", Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value n = formatter.numberFromString(c.text);
    // Checked apart from the value, so an Int 12 cannot pass for a Double 12.0 whatever == makes
    // of the two.
    EXPECT_EQ(n.kind(), c.number.kind());
    EXPECT_EQ(n, c.number);
  }
  // Integers stay exact beyond a double's precision; larger ones are doubles.
  EXPECT_EQ(formatter.numberFromString("9007199254740993").asInt(), 9007199254740993);
  // This is 2 to the power 64, too large for an Int, yet a power of two and therefore exact as a
  // double.
  Value big = formatter.numberFromString("18446744073709551616");
  EXPECT_TRUE(big.isDouble());
  EXPECT_DOUBLE_EQ(big.asDouble(), 18446744073709551616.0);
}

// Same kind and same bits (so -0.0 differs from 0.0).
bool sameNumber(const Value& a, const Value& b) {
  // An Int and a Double of equal value count as different here. Past this line both sides have the
  // same kind, so asking one whether it is a double is enough.
  if (a.kind() != b.kind()) return false;
  if (a.isDouble())
    return std::bit_cast<std::uint64_t>(a.asDouble()) == std::bit_cast<std::uint64_t>(b.asDouble());
  return a == b;
}

// The reader without ICU takes only texts it reads as the POSIX formatter
// does, and leaves every other text to the formatter.
TEST(NumberFormatter, PlainDecimalsReadAsThePosixFormatterReadsThem) {
  NumberFormatter formatter;
  formatter.setLocaleIdentifier("en_US_POSIX");
  // Exactly the longest text the reader accepts. The variants at the end of the list below also
  // come to 64 characters, with a sign or a point taking the place of digits; one more digit moves
  // the text to the refused list.
  const std::string digits64(64, '9');
  // Covers zeros with a sign, leading zeros, whole numbers written with a zero fraction, and both
  // sides of the 64-bit limits: 9223372036854775807.0 is still an Int, while the same digits with
  // .5 are a Double. 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold.
  // The long text starting 0.5000 is 0.5 + 2^-53 written out in full, the next double after 0.5.
  const std::vector<std::string> taken = {"0",
                                          "-0",
                                          "0.0",
                                          "-0.0",
                                          "00",
                                          "007",
                                          "00.50",
                                          "12",
                                          "-12",
                                          "12.5",
                                          "12.0",
                                          "2.000",
                                          "-2.000",
                                          "0.1",
                                          "0.3",
                                          "-0.25",
                                          "123456.5",
                                          "0.00001",
                                          "0.000000000000000000000000000001",
                                          "9007199254740993",
                                          "9007199254740993.5",
                                          "9223372036854775807",
                                          "-9223372036854775808",
                                          "9223372036854775807.0",
                                          "9223372036854775807.5",
                                          "9223372036854775808",
                                          "-9223372036854775809",
                                          "18446744073709551616",
                                          "3.14159265358979323846264338327950288",
                                          "1.7976931348623157",
                                          "2.2250738585072014",
                                          "4.9406564584124654",
                                          "0.50000000000000011102230246251565404236316680908203125",
                                          digits64,
                                          "-" + digits64.substr(1),
                                          digits64.substr(2) + ".9"};
  for (const std::string& text : taken) {
    SCOPED_TRACE(text);
    std::optional<Value> fast = NumberFormatter::plainDecimalNumber(text);
    // An assertion that ends the test, since the optional is dereferenced just below.
    ASSERT_TRUE(fast.has_value());
    Value slow = formatter.numberFromString(text);
    EXPECT_TRUE(sameNumber(*fast, slow)) << describe(*fast) << " vs " << describe(slow);
  }
  // Being refused here does not mean the text is no number: "1e5" or the Arabic-Indic digits may
  // still be one to a formatter. The text with "\0" is given its length of 3, as it would
  // otherwise end before the zero character.
  const std::vector<std::string> left = {"",
                                         " 12",
                                         "12 ",
                                         "\t12",
                                         "12\n",
                                         "+12",
                                         "1e5",
                                         "1E5",
                                         "1.5e-3",
                                         "1,234",
                                         "1,234.5",
                                         "nan",
                                         "NaN",
                                         "inf",
                                         "-inf",
                                         "Infinity",
                                         "-",
                                         ".",
                                         ".5",
                                         "5.",
                                         "-.5",
                                         "1.2.3",
                                         "--1",
                                         "0x1A",
                                         "12%",
                                         "\u0661\u0662",  // Arabic-Indic digits
                                         "\uff11\uff12",  // fullwidth digits
                                         "\u221212",      // the minus sign
                                         std::string("12\0", 3),
                                         digits64 + "9",
                                         "1 2",
                                         "abc"};
  for (const std::string& text : left) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(NumberFormatter::plainDecimalNumber(text).has_value());
  }
  // Plain decimals of every shape: integer and fraction lengths up to 30
  // digits, with and without sign, zeros and nines that round at the edges.
  std::mt19937 random(20261214);
  // Sixteen characters in which 0 and 9 each appear four times and the other digits once, so runs
  // of zeros and nines are common. The index is taken modulo sizeof pool - 1 to leave out the
  // terminator.
  const char pool[] = "0123456789000999";
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const int integerDigits = 1 + static_cast<int>(random() % 30);
    // From 0 to 30 digits, after an integer part of 1 to 30. The longest text has a sign, 30
    // digits, a point and 30 more, 62 characters in all, so the reader's limit of 64 is never
    // reached.
    const int fractionDigits = static_cast<int>(random() % 31);
    for (int k = 0; k < integerDigits; ++k) text += pool[random() % (sizeof pool - 1)];
    // Left out when no fraction follows, because the reader refuses a text ending in a point.
    if (fractionDigits > 0) text += '.';
    for (int k = 0; k < fractionDigits; ++k) text += pool[random() % (sizeof pool - 1)];
    std::optional<Value> fast = NumberFormatter::plainDecimalNumber(text);
    ASSERT_TRUE(fast.has_value()) << text;
    Value slow = formatter.numberFromString(text);
    // Stops at the first mismatch and prints its text, rather than reporting up to 20000 of them.
    ASSERT_TRUE(sameNumber(*fast, slow))
        << text << ": " << describe(*fast) << " vs " << describe(slow);
  }
}

TEST(NumberFormatter, FollowsTheLocale) {
  NumberFormatter formatter;
  formatter.setLocaleIdentifier("de_DE");
  EXPECT_EQ(formatter.numberFromString("12,5"), Value(12.5));
  // The point is no decimal separator in German notation, so the parse does not reach the end of
  // the text. The same formatter then switches locale and the two results trade places, which
  // shows that the change takes effect on an existing object.
  EXPECT_TRUE(formatter.numberFromString("12.5").isNil());
  formatter.setLocaleIdentifier("en_US_POSIX");
  EXPECT_EQ(formatter.numberFromString("12.5"), Value(12.5));
  EXPECT_TRUE(formatter.numberFromString("12,5").isNil());
}

TEST(NumberFormatter, DefaultsToTheCurrentLanguage) {
  // The language list is static and shared with other tests, so it is kept here and put back at
  // the end. The checks in between do not end the test when they fail, so the restoring line is
  // still reached.
  std::vector<std::string> saved = Environment::preferredLanguages();
  Environment::setPreferredLanguages({"fr_FR"});
  // Built after the list is changed, because the constructor reads the language once and does not
  // follow later changes.
  NumberFormatter french;
  EXPECT_EQ(french.localeIdentifier(), "fr_FR");
  EXPECT_EQ(french.numberFromString("2,5"), Value(2.5));
  Environment::setPreferredLanguages(saved);
}

}  // namespace
}  // namespace os::foundation
