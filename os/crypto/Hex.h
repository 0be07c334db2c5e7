// Hex text of bytes and back.
#pragma once

#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/crypto/ByteView.h"
#include "os/crypto/Result.h"

namespace os::crypto {

// Two lower-case hex digits per byte, in order ("%02x" each).
std::string hexString(ByteView bytes);
// Upper-case digits ("%02X" each).
std::string upperHexString(ByteView bytes);

// Reads pairs of hex digits (either case, no separators). A text of odd
// length or with a non-hex character is refused, naming the character and
// its offset.
Result<Data> dataFromHex(std::string_view text);

}  // namespace os::crypto
