/*
 * Checks which values a screen shows and where long text is cut. Single values go through
 * displayText(), raw strings through cutForDisplay(), and composed texts through displayFormat(),
 * which cuts each value first and then the whole. Lengths are built from kMax so that the rows sit
 * exactly on the limit or one unit past it.
 */
#include "os/base/DisplayText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace os {
namespace {

const std::size_t kMax = kDisplayTextMaxUnits;

TEST(DisplayTextTest, AValueAsALabelShowsIt) {
  struct Case {
    const char* name;
    Value value;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a text", Value("一区"), "一区"},
      {"an integer", Value(12), "12"},
      {"a decimal", Value(1.5), "1.5"},
      {"a Boolean", Value(true), ""},
      {"as long as a label takes", Value(std::string(kMax, 'a')), std::string(kMax, 'a')},
      {"one unit longer", Value(std::string(kMax + 1, 'a')), std::string(kMax, 'a') + "…"},
      {"3 MB", Value(std::string(3 << 20, 'a')), std::string(kMax, 'a') + "…"},
      {"missing", Value(), ""},
      {"null", Value::null(), ""},
      {"a dictionary", Value::dict({{"x", 1}}), ""},
      {"a list", Value::array({"x"}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(displayText(c.value), c.shown);
  }
  // Units, not bytes: a Chinese character is three bytes and one unit.
  std::string chinese;
  for (std::size_t i = 0; i < kMax + 5; ++i) chinese += "字";
  std::string cutChinese;
  // The input has 4096 + 5 = 4101 characters of one unit each, so the last five are dropped and
  // "…" takes their place.
  for (std::size_t i = 0; i < kMax; ++i) cutChinese += "字";
  EXPECT_EQ(displayText(Value(chinese)), cutChinese + "…");
}

// A character beyond the basic plane (two units) is kept or left out whole.
TEST(DisplayTextTest, TheCutNeverSplitsACharacter) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // 4095 units plus the emoji's two make 4097, so the emoji is left out whole; with 4094 before it
  // the total is exactly 4096 and nothing is cut.
  EXPECT_EQ(cutForDisplay(std::string(kMax - 1, 'a') + emoji), std::string(kMax - 1, 'a') + "…");
  EXPECT_EQ(cutForDisplay(std::string(kMax - 2, 'a') + emoji), std::string(kMax - 2, 'a') + emoji);
  EXPECT_EQ(cutForDisplay("abcdef", 3), "abc…");
}

TEST(DisplayTextTest, AFormatShowsEachValueAndIsCutWhole) {
  struct Case {
    const char* name;
    std::string shown;
    std::string expected;
  };
  const std::string huge(3 << 20, 'w');
  // Each huge value is already cut to 4096 units plus "…" before it is inserted, and the second
  // cut then removes the first "…" and everything after it. The word "领取" uses two units of the
  // limit, which leaves 4094 for the value.
  const std::vector<Case> cases = {
      {"values", displayFormat("%@元购买", Value("30")), "30元购买"},
      {"a number", displayFormat("领取%@", Value(300)), "领取300"},
      {"missing", displayFormat("%@元购买", Value()), "元购买"},
      {"null", displayFormat("奖励%@金币", Value::null()), "奖励金币"},
      {"a dictionary", displayFormat("×%@", Value::dict({{"a", 1}})), "×"},
      {"two huge values", displayFormat("%@-%@", Value(huge), Value(huge)),
       std::string(kMax, 'w') + "…"},
      {"a huge value after a word", displayFormat("领取%@", Value(huge)),
       "领取" + std::string(kMax - 2, 'w') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, c.expected);
  }
}

}  // namespace
}  // namespace os
