// UIColor(XTExtention): colours from hex text ("#FF8800", "0XFF8800") and
// from hex numbers. Components are computed in single precision (as the
// platform's float arithmetic does) and handed on as double.
#pragma once

#include <cstdint>
#include <string>

#include "os/graphics/Color.h"

struct UIColor_XTExtention {
  // Trimmed of blanks and newlines and upper-cased; fewer than 6 characters
  // give the clear colour. A leading "0X" and then a leading "#" are
  // dropped; exactly 6 characters must remain (else the clear colour). Each
  // pair gives its leading hex digits' value / 255 (a pair whose first
  // character is no hex digit counts 0); alpha 1.
  static os::graphics::Color colorWithHexString(const std::string& text);
  // 0xAARRGGBB: alpha from the top byte when it is not 0, else opaque.
  static os::graphics::Color fromHexValue(std::uint64_t hex);
  // 0xRRGGBB with the given alpha.
  static os::graphics::Color fromHexValue(std::uint64_t hex, double alpha);
  // 0xRGB (each nibble / 15), opaque or with the given alpha.
  static os::graphics::Color fromShortHexValue(std::uint64_t hex);
  static os::graphics::Color fromShortHexValue(std::uint64_t hex, double alpha);
};
