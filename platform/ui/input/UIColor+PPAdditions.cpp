/*
 * Turns hexadecimal text into a colour in two steps: pp_colorWithRGBString checks and trims the
 * text, scanHex reads a 32-bit number from it, and pp_colorWithRGBHex hands that number to the
 * shared conversion.
 */
#include <algorithm>

#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/input/UIColor+PPAdditions.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A hexadecimal scan (scanHexInt:): white space, a sign, "0x", digits.
std::uint32_t scanHex(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The prefix is skipped only when a hex digit follows it. Otherwise the "0" is read as a digit
  // and the "x" ends the scan, giving 0.
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
      hexDigit(s[i + 2]) >= 0) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < s.size() && hexDigit(s[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(hexDigit(s[i]));
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      // Clamping on each step keeps value * 16 within 64 bits however long the text is.
      value = 0xFFFFFFFFull;
    }
  }
  // Overflow wins over the sign: a negative number too large also gives 0xFFFFFFFF.
  if (overflow) return 0xFFFFFFFFu;
  auto v = static_cast<std::uint32_t>(value);
  // Negation wraps modulo 2^32: "-000001" becomes 0xFFFFFFFF.
  return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

}  // namespace

std::optional<os::graphics::Color> UIColor_PPAdditions::pp_colorWithRGBString(
    const std::optional<std::string>& text) {
  return pp_colorWithRGBString(text, 1.0);
}

std::optional<os::graphics::Color> UIColor_PPAdditions::pp_colorWithRGBString(
    const std::optional<std::string>& text, double alpha) {
  if (!text || text->size() <= 5) return std::nullopt;
  if (std::any_of(text->begin(), text->end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  // The first character goes whatever it is, and a text of exactly 6 is kept whole.
  std::string digits = text->size() > 6 ? text->substr(1) : *text;
  return pp_colorWithRGBHex(scanHex(digits), alpha);
}

os::graphics::Color UIColor_PPAdditions::pp_colorWithRGBHex(std::uint32_t hex, double alpha) {
  return UIColor_XTExtention::fromHexValue(hex, alpha);
}
