#include "os/foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/foundation/Environment.h"

namespace os::foundation {
namespace {

TEST(NumberFormatter, ReadsOnlyTextThatIsWhollyANumber) {
  NumberFormatter formatter;
  formatter.setLocaleIdentifier("en_US_POSIX");
  EXPECT_EQ(formatter.localeIdentifier(), "en_US_POSIX");
  struct Case {
    const char* text;
    Value number;  // nil: not a number
  };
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
    EXPECT_EQ(n.kind(), c.number.kind());
    EXPECT_EQ(n, c.number);
  }
  // Integers stay exact beyond a double's precision; larger ones are doubles.
  EXPECT_EQ(formatter.numberFromString("9007199254740993").asInt(), 9007199254740993);
  Value big = formatter.numberFromString("18446744073709551616");
  EXPECT_TRUE(big.isDouble());
  EXPECT_DOUBLE_EQ(big.asDouble(), 18446744073709551616.0);
}

TEST(NumberFormatter, FollowsTheLocale) {
  NumberFormatter formatter;
  formatter.setLocaleIdentifier("de_DE");
  EXPECT_EQ(formatter.numberFromString("12,5"), Value(12.5));
  EXPECT_TRUE(formatter.numberFromString("12.5").isNil());
  formatter.setLocaleIdentifier("en_US_POSIX");
  EXPECT_EQ(formatter.numberFromString("12.5"), Value(12.5));
  EXPECT_TRUE(formatter.numberFromString("12,5").isNil());
}

TEST(NumberFormatter, DefaultsToTheCurrentLanguage) {
  std::vector<std::string> saved = Environment::preferredLanguages();
  Environment::setPreferredLanguages({"fr_FR"});
  NumberFormatter french;
  EXPECT_EQ(french.localeIdentifier(), "fr_FR");
  EXPECT_EQ(french.numberFromString("2,5"), Value(2.5));
  Environment::setPreferredLanguages(saved);
}

}  // namespace
}  // namespace os::foundation
