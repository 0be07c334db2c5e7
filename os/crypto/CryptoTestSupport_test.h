// Shared by the crypto tests.
#pragma once

#include <string_view>

#include "os/base/Data.h"
#include "os/crypto/Hex.h"

namespace os::crypto::testsupport {

// The bytes a hexadecimal test vector spells (the vector is known good).
inline Data hex(std::string_view text) { return dataFromHex(text).value(); }

}  // namespace os::crypto::testsupport
