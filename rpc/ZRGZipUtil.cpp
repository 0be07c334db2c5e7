/*
 * Compresses a byte block in one call, giving zlib the whole input and collecting its output in 1
 * KiB pieces.
 */
#include "rpc/ZRGZipUtil.h"

#include <zlib.h>

#include <cstdint>

#include "os/base/Log.h"

namespace {
constexpr const char* kName = "+[ZRGZipUtil compressGZip:]";
}

std::optional<os::Data> ZRGZipUtil::compressGZip(const os::Data& data) {
  // avail_in is 32 bits wide, so a larger size would be cut by the cast below.
  if (data.empty() || data.size() > 0xFFFFFFFFull) return std::nullopt;
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int status = deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    os::log("%s: deflateInit2() failed with error %i", kName, status);
    return std::nullopt;
  }
  os::Data out;
  out.reserve(data.size() / 4);
  Bytef buffer[1024];
  for (;;) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    // Z_FINISH is passed on each round because the whole input is already there; a full buffer
    // just means another round.
    status = deflate(&stream, Z_FINISH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) {
      os::log("%s: deflate() failed with error %i", kName, status);
      deflateEnd(&stream);
      return std::nullopt;
    }
  }
  deflateEnd(&stream);
  return out;
}
