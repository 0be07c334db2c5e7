/*
 * Splits an integer into bytes and takes absolute values, using unsigned arithmetic throughout.
 */
#include "ZURAVLib/ZURAVIntUtils.h"

os::Data ZURAVIntUtils::bytes(std::uint32_t value) {
  // 0x01020304 gives 01 02 03 04 on any processor.
  return os::Data{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                  static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::uint32_t ZURAVIntUtils::positive(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  // Unsigned subtraction wraps: -5 is held as 4294967291, and 0 minus that is 5.
  return value < 0 ? 0u - u : u;
}
