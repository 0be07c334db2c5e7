// UIColor(PPAdditions): colours of the emoji input from hexadecimal texts
// ("#F5A623") and numbers (0xF5A623). The number-to-component step is the one
// of UIColor(XTExtention) (platform/ui).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/graphics/Color.h"

struct UIColor_PPAdditions {
  // pp_colorWithRGBString:alpha: with alpha 1.
  static std::optional<os::graphics::Color> pp_colorWithRGBString(
      const std::optional<std::string>& text);
  // nullopt for a missing text, one of 5 characters or fewer, or one that is
  // not pure ASCII. A text longer than 6 characters loses its first one (the
  // "#"); the rest is read as a hexadecimal number the way a scanner does
  // (leading white space, an optional sign and "0x", digits up to the first
  // non-digit, 0 without digits, 0xFFFFFFFF on overflow); its low 24 bits
  // are the colour.
  static std::optional<os::graphics::Color> pp_colorWithRGBString(
      const std::optional<std::string>& text, double alpha);
  // red = (hex >> 16) & 0xFF, green = (hex >> 8) & 0xFF, blue = hex & 0xFF,
  // each / 255.
  static os::graphics::Color pp_colorWithRGBHex(std::uint32_t hex, double alpha = 1.0);
};
