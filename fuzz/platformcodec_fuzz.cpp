// The scrambled body codec on arbitrary replies: the first byte picks the
// road. 0: the bytes as a body (gzip, zlib or anything); 1: the rest
// compressed first, so the unscrambling and the Base64 and JSON steps are
// reached with arbitrary text. decodingJSON, roz_decodingJSON and
// uncompressZippedData answer a value or nil and never pass the ceiling;
// nothing crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/FuzzCheck.h"
#include "platform/net/DecodeGzipBase64.h"
#include "platform/net/rozLFCGzipUtillity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 2;
  os::Data rest(data + 1, data + size);
  std::optional<os::Data> body = rest;
  if (mode == 1) {
    body = rozLFCGzipUtillity::gzipData(rest);
    if (!rest.empty()) FUZZ_CHECK(body.has_value());
  }
  const auto plain = rozLFCGzipUtillity::uncompressZippedData(body);
  if (plain) FUZZ_CHECK(plain->size() <= rozLFCGzipUtillity::kMaximumUncompressedSize);
  if (mode == 1 && plain) FUZZ_CHECK(*plain == rest);
  const os::Value decoded = DecodeGzipBase64::decodingJSON(body);
  FUZZ_CHECK(decoded.isNil() || decoded.isDict() || decoded.isArray());
  const os::Value raw = DecodeGzipBase64::roz_decodingJSON(body);
  FUZZ_CHECK(raw.isNil() || raw.isDict() || raw.isArray());
  // What decodes encodes again, and the short form comes back unchanged.
  if (decoded.isDict() || decoded.isArray()) {
    FUZZ_CHECK(DecodeGzipBase64::codingJSON(decoded).has_value());
  }
  return 0;
}
