/*
 * Parses hex text and splits hex numbers into colour components, and hands both to one helper that
 * builds the colour. Text is normalised first and read pair by pair; numbers are masked and
 * shifted, so bits above those a function reads are ignored.
 */
#include <string>

#include "os/base/Strings.h"
#include "platform/ui/UIColor+XTExtention.h"

using os::graphics::Color;

namespace {

// Knows upper-case digits only, so the text must be upper-cased before its pairs are read. -1
// marks any other character.
int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the leading hex digits of a two-character pair (a scanner
// over the pair): "F8" 248, "8G" 8, "G8" 0.
unsigned pairValue(char16_t first, char16_t second) {
  const int high = hexDigit(first);
  if (high < 0) return 0;
  const int low = hexDigit(second);
  if (low < 0) return static_cast<unsigned>(high);
  return static_cast<unsigned>(high * 16 + low);
}

Color rgb(float r, float g, float b, double alpha) {
  return Color::colorWithRed(static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
                             alpha);
}

}  // namespace

Color UIColor_XTExtention::colorWithHexString(const std::string& text) {
  // Counted and read in UTF-16 units, as the platform's strings are; white
  // space is Unicode's (a no-break space padding a server's colour too).
  std::u16string s = os::toUTF16(os::uppercaseString(os::trimWhitespaceAndNewlines(text)));
  if (s.size() < 6) return Color::clearColor();
  // The order of the two steps decides what is accepted: "0X#FF8800" loses both prefixes and
  // leaves six characters, while "#0XFF8800" loses only the "#" and is refused with eight left.
  if (s.starts_with(u"0X")) s.erase(0, 2);
  if (s.starts_with(u"#")) s.erase(0, 1);
  if (s.size() != 6) return Color::clearColor();
  const float r = static_cast<float>(pairValue(s[0], s[1])) / 255.0f;
  const float g = static_cast<float>(pairValue(s[2], s[3])) / 255.0f;
  const float b = static_cast<float>(pairValue(s[4], s[5])) / 255.0f;
  return rgb(r, g, b, 1.0);
}

Color UIColor_XTExtention::fromHexValue(std::uint64_t hex) {
  const unsigned alphaByte = static_cast<unsigned>((hex >> 24) & 0xFF);
  // An alpha byte of 0 counts as missing, so 0xFF8800 is opaque; a fully transparent colour needs
  // the overload that takes alpha.
  const float alpha = alphaByte != 0 ? static_cast<float>(alphaByte) / 255.0f : 1.0f;
  return fromHexValue(hex, static_cast<double>(alpha));
}

Color UIColor_XTExtention::fromHexValue(std::uint64_t hex, double alpha) {
  const float r = static_cast<float>((hex >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((hex >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(hex & 0xFF) / 255.0f;
  return rgb(r, g, b, alpha);
}

Color UIColor_XTExtention::fromShortHexValue(std::uint64_t hex) {
  return fromShortHexValue(hex, 1.0);
}

// Dividing by 15 maps a full nibble to 1: 0x18F gives 1/15, 8/15 and 1.
Color UIColor_XTExtention::fromShortHexValue(std::uint64_t hex, double alpha) {
  const float r = static_cast<float>((hex >> 8) & 0xF) / 15.0f;
  const float g = static_cast<float>((hex >> 4) & 0xF) / 15.0f;
  const float b = static_cast<float>(hex & 0xF) / 15.0f;
  return rgb(r, g, b, alpha);
}
