// ZURAVTypeConvert: the device-identifier library's Base64 texts: standard
// alphabet, "=" padding, and (with separate lines) "\r\n" after every line
// of 64 characters except the last.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "os/base/Data.h"

class ZURAVTypeConvert {
 public:
  // The Base64 text of the bytes; *outLength (when given) gets its length.
  // No bytes give the empty text.
  static std::string newBase64Encode(const void* bytes, std::size_t length, bool separateLines,
                                     std::size_t* outLength);
  // The Base64 text of the data with separate lines; nullopt for no data.
  static std::optional<std::string> NSData2Base64(const std::optional<os::Data>& data);
};
