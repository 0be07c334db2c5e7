// ZURAVIntUtils: the device-identifier library's integer helpers.
#pragma once

#include <cstdint>

#include "os/base/Data.h"

class ZURAVIntUtils {
 public:
  // The 4 bytes of the value, big-endian.
  static os::Data bytes(std::uint32_t value);
  // The absolute value (INT32_MIN gives 2147483648, not an overflow).
  static std::uint32_t positive(std::int32_t value);
};
