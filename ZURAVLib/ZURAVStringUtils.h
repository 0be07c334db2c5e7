// ZURAVStringUtils: the device-identifier library's text helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZURAVStringUtils {
 public:
  // True for no text or the empty text.
  static bool isEmpty(const std::optional<std::string>& text);
  // The library's string hash: h = 31 * h + b over the first length16(text)
  // bytes of the UTF-8 form, each taken as a signed 8-bit value, wrapping at
  // 32 bits; 0 for the empty text.
  static std::int32_t hashCode(std::string_view text);
};
