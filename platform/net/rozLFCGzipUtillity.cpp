#include "platform/net/rozLFCGzipUtillity.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "os/base/Log.h"

namespace {

constexpr const char* kGzipDataName = "+[rozLFCGzipUtillity gzipData:]";

const char* initErrorText(int code) {
  switch (code) {
    case Z_STREAM_ERROR:
      return "Invalid parameter passed in to function.";
    case Z_MEM_ERROR:
      return "Insufficient memory.";
    case Z_VERSION_ERROR:
      return "The version of zlib.h and the version of the library linked do not match.";
    default:
      return "Unknown error code.";
  }
}

const char* deflateErrorText(int code) {
  switch (code) {
    case Z_ERRNO:
      return "Error occured while reading file.";
    case Z_STREAM_ERROR:
      return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
    case Z_DATA_ERROR:
      return "The deflate data was invalid or incomplete.";
    case Z_MEM_ERROR:
      return "Memory could not be allocated for processing.";
    case Z_BUF_ERROR:
      return "Ran out of output buffer for writing compressed bytes.";
    case Z_VERSION_ERROR:
      return "The version of zlib.h and the version of the library linked do not match.";
    default:
      return "Unknown error code.";
  }
}

// The first output buffer of an inflate: one and a half times the input, or,
// for a gzip stream, the content length its trailer states (modulo 2^32),
// which spares the copies of growing a buffer for a body that inflates several
// times over. The trailer is only a hint: it is capped by what deflate can
// expand to (about 1032 to 1), the buffer still grows when it proves short,
// and the result is cut to the bytes produced.
std::size_t initialInflateSize(const os::Data& data) {
  const std::size_t length = data.size();
  std::size_t size = length + length / 2;
  constexpr std::size_t kGzipFrame = 18;  // header and trailer of an empty member
  if (length >= kGzipFrame && data[0] == 0x1f && data[1] == 0x8b) {
    const std::uint8_t* trailer = data.data() + length - 4;
    const std::size_t stated =
        static_cast<std::size_t>(trailer[0]) | static_cast<std::size_t>(trailer[1]) << 8 |
        static_cast<std::size_t>(trailer[2]) << 16 | static_cast<std::size_t>(trailer[3]) << 24;
    // One byte over, so that the stream's end fits in the first call.
    size = std::min(stated, length * 1032) + 1;
  }
  return std::min(size, rozLFCGzipUtillity::kMaximumUncompressedSize);
}

}  // namespace

std::optional<os::Data> rozLFCGzipUtillity::gzipData(const std::optional<os::Data>& data) {
  if (!data || data->empty()) {
    os::log("%s: Error: Can't compress an empty or nil NSData object", kGzipDataName);
    return std::nullopt;
  }
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(data->data());
  stream.avail_in = static_cast<uInt>(data->size());
  const int initError =
      deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (initError != Z_OK) {
    os::log("initError的值 = %d --- %s:deflateInit2() Error: \"%@\" Message: \"%s\"", initError,
            kGzipDataName, initErrorText(initError), stream.msg ? stream.msg : "(null)");
    return std::nullopt;
  }
  // The historical size (input × 1.01 + 21) is too small for short
  // incompressible input; deflateBound always suffices and produces the same
  // bytes where the old size did.
  const auto historical = static_cast<std::size_t>(static_cast<double>(data->size()) * 1.01 + 21);
  const std::size_t size = std::max<std::size_t>(historical, deflateBound(&stream, data->size()));
  os::Data out(size, 0);
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = deflate(&stream, Z_FINISH);
  }
  if (result == Z_STREAM_END) {
    deflateEnd(&stream);
    out.resize(stream.total_out);
    return out;
  }
  os::log("%s:zlib error while attempting compression: \"%@\" Message: \"%s\"", kGzipDataName,
          deflateErrorText(result), stream.msg ? stream.msg : "(null)");
  deflateEnd(&stream);
  return std::nullopt;
}

std::optional<os::Data> rozLFCGzipUtillity::uncompressZippedData(
    const std::optional<os::Data>& data) {
  if (!data || data->empty()) return data;
  const std::size_t length = data->size();
  os::Data out(initialInflateSize(*data), 0);
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(data->data());
  stream.avail_in = static_cast<uInt>(length);
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.total_out >= out.size()) {
      // Grows geometrically (the bytes out are the same), up to the ceiling.
      if (out.size() >= kMaximumUncompressedSize) {
        inflateEnd(&stream);
        return std::nullopt;
      }
      const std::size_t step = std::max(length / 2, out.size());
      out.resize(std::min(out.size() + std::max<std::size_t>(step, 1), kMaximumUncompressedSize),
                 0);
    }
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_SYNC_FLUSH);
  }
  if (status == Z_STREAM_END) {
    if (inflateEnd(&stream) != Z_OK) return std::nullopt;
    out.resize(stream.total_out);
    return out;
  }
  inflateEnd(&stream);
  return std::nullopt;
}
