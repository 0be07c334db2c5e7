// ZRMD5Util: MD5 texts (32 lower-case hexadecimal digits) for the RPC
// response cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

class ZRMD5Util {
 public:
  // nullopt for the empty text; else the MD5 of its UTF-8 bytes up to (not
  // including) the first zero byte.
  static std::optional<std::string> MD5StringFromString(std::string_view text);
  // nullopt for no bytes; else the MD5 of the bytes.
  static std::optional<std::string> MD5StringFromData(const os::Data& data);
};
