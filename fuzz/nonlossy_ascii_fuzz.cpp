// The non-lossy ASCII decoder of os/foundation on arbitrary bytes: what it
// reads is UTF-8, writes back as pure ASCII and reads back the same; text that
// is UTF-8 survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "os/base/Strings.h"
#include "os/foundation/StringEncoding.h"

using os::foundation::StringEncoding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::Data bytes(data, data + size);
  if (auto text = os::foundation::decodeString(bytes, StringEncoding::NonLossyASCII)) {
    FUZZ_CHECK(os::isValidUTF8(*text));
    auto written = os::foundation::encodeString(*text, StringEncoding::NonLossyASCII);
    FUZZ_CHECK(written);
    for (std::uint8_t b : *written) FUZZ_CHECK(b < 0x80);
    FUZZ_CHECK(os::foundation::decodeString(*written, StringEncoding::NonLossyASCII) == *text);
  }
  std::string raw(bytes.begin(), bytes.end());
  if (os::isValidUTF8(raw)) {
    auto written = os::foundation::encodeString(raw, StringEncoding::NonLossyASCII);
    FUZZ_CHECK(written);
    FUZZ_CHECK(os::foundation::decodeString(*written, StringEncoding::NonLossyASCII) == raw);
  }
  return 0;
}
