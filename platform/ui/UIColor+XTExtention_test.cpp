/*
 * Checks UIColor_XTExtention's parsing of hex text and its splitting of hex numbers. Tables of
 * accepted, refused and partly readable texts run through colorWithHexString, and numbers through
 * the value functions. Colours are compared for equality, so the expected components are computed
 * in single precision as well.
 */
#include <gtest/gtest.h>

#include "platform/ui/UIColor+XTExtention.h"

using os::graphics::Color;
using C = UIColor_XTExtention;

namespace {

// Takes floats so that the quotients are rounded to single precision before they widen to double;
// quotients computed in double could differ in the last digits and fail the comparison.
Color single(float r, float g, float b, float a = 1.0f) { return Color::colorWithRed(r, g, b, a); }

TEST(UIColorXTExtentionTest, SpellingsOfFF8800) {
  const Color orange = single(255 / 255.0f, 136 / 255.0f, 0);
  const char* accepted[] = {
      "#FF8800",
      "0XFF8800",
      "0xFF8800",
      "ff8800",
      "#ff8800",
      "  FF8800  ",
      "FF8800\n",
      "\t#FF8800\r\n",
      "0X#FF8800",
      "0x#ff8800",
      // Unicode white space: no-break, ideographic and line separator.
      "\u00A0#FF8800\u00A0",
      "\u3000ff8800",
      "0XFF8800\u2028",
      "\u2003#FF8800\u0085",
  };
  for (const char* text : accepted) {
    const Color c = C::colorWithHexString(text);
    EXPECT_EQ(c, orange) << '"' << text << '"';
    EXPECT_EQ(c.alpha(), 1.0) << text;
  }
  // Components are the single-precision quotients.
  EXPECT_EQ(C::colorWithHexString("FF8800").green(), static_cast<double>(136 / 255.0f));
}

// Some texts are too short from the start, others end with the wrong length: "0X0XFF8800" loses
// one "0X" and keeps eight characters, and "FF 8800" keeps its inner space and counts seven.
TEST(UIColorXTExtentionTest, RefusedTextsGiveTheClearColour) {
  const char* refused[] = {
      "",
      "#F80",
      "FF880",
      "FF88001",
      "#FF88001",
      "0X",
      "   #F80 ",
      "#0XFF8800",
      "##FF8800",
      "0X0XFF8800",
      "FF 8800",
      // Six bytes but five characters.
      "#FF88\u00E9",
      "FF88\u00E9",
      "0XFF88\u00E9",
  };
  for (const char* text : refused) {
    EXPECT_EQ(C::colorWithHexString(text), Color::clearColor()) << '"' << text << '"';
  }
}

TEST(UIColorXTExtentionTest, PairsReadTheirLeadingHexDigits) {
  struct Case {
    const char* text;
    Color expected;
  };
  const Case cases[] = {
      // Second character no hex digit: the first digit alone.
      {"8GFF00", single(8 / 255.0f, 1.0f, 0)},
      // First character no hex digit: the pair counts 0.
      {"G8FF00", single(0, 1.0f, 0)},
      {"ZZZZZZ", single(0, 0, 0)},
      {"000000", single(0, 0, 0)},
      {"FFFFFF", single(1, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(C::colorWithHexString(c.text), c.expected) << c.text;
}

TEST(UIColorXTExtentionTest, HexValues) {
  // An alpha byte of 0 is opaque; 0x80 gives 128/255.
  EXPECT_EQ(C::fromHexValue(0x00FF8800), single(1.0f, 136 / 255.0f, 0, 1.0f));
  EXPECT_EQ(C::fromHexValue(0x80FF8800), single(1.0f, 136 / 255.0f, 0, 128 / 255.0f));
  // Alphas of 0.5 and 0.25 are exact in both float and double, so the float helper can state them
  // without a rounding difference.
  EXPECT_EQ(C::fromHexValue(0x123456, 0.5),
            single(0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0.5f));
  EXPECT_EQ(C::fromShortHexValue(0xF00), Color::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(C::fromShortHexValue(0x18F, 0.25), single(1 / 15.0f, 8 / 15.0f, 1.0f, 0.25f));
}

}  // namespace
