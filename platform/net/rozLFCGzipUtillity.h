// rozLFCGzipUtillity: gzip compression and gzip/zlib decompression of whole
// buffers over zlib, for the scrambled request body (DecodeGzipBase64).
//
// Failures answer nullopt ("nil"); gzipData logs why, uncompressZippedData
// stays silent.
#pragma once

#include <cstddef>
#include <optional>

#include "os/base/Data.h"

class rozLFCGzipUtillity {
 public:
  // The most uncompressZippedData produces: a reply that would inflate past
  // it is refused, so a small hostile body cannot exhaust memory.
  static constexpr std::size_t kMaximumUncompressedSize = 64u << 20;

  // The gzip stream (zlib's default level, 32 KiB window) of the bytes;
  // nullopt for nil or empty input (logged) or a zlib failure (logged).
  static std::optional<os::Data> gzipData(const std::optional<os::Data>& data);
  // The inflated bytes of a gzip or zlib stream; the input itself when it is
  // nil or empty; nullopt for bytes that are neither, a stream that ends
  // early, or one that would pass kMaximumUncompressedSize.
  static std::optional<os::Data> uncompressZippedData(const std::optional<os::Data>& data);
};
