#include <gtest/gtest.h>

#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/input/UIColor+PPAdditions.h"

namespace {

using Colors = UIColor_PPAdditions;

TEST(UIColorPPAdditions, TextsGiveTheColourOfTheirLow24Bits) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::uint32_t> rgb;  // nullopt: no colour
  };
  const Case cases[] = {
      {"#F5A623", 0xF5A623},
      {"F5A623", 0xF5A623},  // without the "#"
      {"#2196F3", 0x2196F3},
      {"#1234567", 0x234567},     // "#" lost, then the low 24 bits of 0x1234567
      {"0x2196F3", 0x000000},     // the "0" goes as if it were the "#": "x2196F3" has no digits
      {"#0x2196F3", 0x2196F3},    // a "0x" prefix after the "#" is read
      {"#-000001", 0xFFFFFF},     // a sign, as a scanner reads it
      {"#abcdef", 0xABCDEF},      // lower case
      {"#12G456", 0x12},          // digits stop at the first non-digit
      {"#GGGGGG", 0x000000},      // no digits
      {" 12345", 0x12345},        // leading white space
      {"#FFFFFFFFFF", 0xFFFFFF},  // overflow saturates
      {"#F5A6", std::nullopt},    // 5 characters or fewer
      {"F5A6", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"#F5A62\xC3\xA9", std::nullopt},  // not pure ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    auto colour = Colors::pp_colorWithRGBString(c.text);
    if (!c.rgb) {
      EXPECT_FALSE(colour);
      continue;
    }
    ASSERT_TRUE(colour);
    EXPECT_EQ(*colour, Colors::pp_colorWithRGBHex(*c.rgb));
  }
}

TEST(UIColorPPAdditions, ComponentsAreTheBytesOverTwoHundredFiftyFive) {
  auto c = *Colors::pp_colorWithRGBString("#2196F3");
  EXPECT_FLOAT_EQ(c.red(), 33.0f / 255);
  EXPECT_FLOAT_EQ(c.green(), 150.0f / 255);
  EXPECT_FLOAT_EQ(c.blue(), 243.0f / 255);
  EXPECT_EQ(c.alpha(), 1.0);
  auto half = *Colors::pp_colorWithRGBString("#2196F3", 0.5);
  EXPECT_EQ(half.alpha(), 0.5);
  // The same components as the hex colours of platform/ui.
  EXPECT_EQ(Colors::pp_colorWithRGBHex(0xD2D2D2, 0.25),
            UIColor_XTExtention::fromHexValue(0xD2D2D2, 0.25));
  EXPECT_EQ(Colors::pp_colorWithRGBHex(0xFF2196F3), Colors::pp_colorWithRGBHex(0x2196F3));
}

}  // namespace
