// ZRGZipUtil: gzip compression of RPC request bodies (zlib, level 9, window
// bits 31 for the gzip wrapper, memory level 8, default strategy).
#pragma once

#include <optional>

#include "os/base/Data.h"

class ZRGZipUtil {
 public:
  // The gzip form of the bytes; nullopt for no bytes, more than 4 GiB - 1,
  // or a zlib failure (reported by a console line).
  static std::optional<os::Data> compressGZip(const os::Data& data);
};
