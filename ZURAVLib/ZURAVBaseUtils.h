// ZURAVBaseUtils: device model, random identifiers and HMAC texts of the
// device-identifier library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

class ZURAVBaseUtils {
 public:
  // The device model ("hw.machine", such as "iPhone10,3"); nullopt when it
  // cannot be read.
  static std::optional<std::string> platform();
  // Four random 32-bit numbers (each below 0xFFFFFFFF) in native byte order,
  // as Base64 text (24 characters ending in "==").
  static std::string uniqueID();
  // HMAC-SHA1 over the data, keyed with the key's bytes up to its first zero
  // byte, as Base64 text (28 characters ending in "=").
  static std::string hmacBase64Value(const os::Data& data, std::string_view key);
};
