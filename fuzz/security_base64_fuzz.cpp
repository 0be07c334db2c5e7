// The security SDK's Base64 decoders (one codec under three names) on
// arbitrary bytes: the data and text entry points agree, whatever decodes
// is never empty, and encoding it again decodes back to the same bytes.
// Nothing crashes, leaks or reads past the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VUDorUdedovuzIRE/Sources/ASSSecurityBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRCryptoBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/ZURAVBase64Codec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const os::Data bytes(data, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool webSafe : {false, true}) {
    auto decoded =
        webSafe ? ZURAVBase64Codec::webSafeDecodeData(bytes) : ZURAVBase64Codec::decodeData(bytes);
    FUZZ_CHECK(decoded == (webSafe ? ASSSecurityBase64Codec::webSafeDecodeBytes(data, size)
                                   : ASSSecurityBase64Codec::decodeBytes(data, size)));
    auto fromText = webSafe ? VadUzuRCryptoBase64Codec::webSafeDecodeString(text)
                            : VadUzuRCryptoBase64Codec::decodeString(text);
    if (fromText) FUZZ_CHECK(fromText == decoded);
    if (!decoded) continue;
    FUZZ_CHECK(!decoded->empty());
    auto again = webSafe ? ZURAVBase64Codec::stringByWebSafeEncodingData(*decoded, size % 2 == 0)
                         : ZURAVBase64Codec::stringByEncodingData(*decoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK((webSafe ? ZURAVBase64Codec::webSafeDecodeString(*again)
                        : ZURAVBase64Codec::decodeString(*again)) == decoded);
  }
  return 0;
}
