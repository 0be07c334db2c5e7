// Random bytes and numbers from a cryptographic generator (CTR-DRBG over
// AES-256, seeded from the system's entropy source and reseeded as it goes).
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/base/Data.h"

namespace os::crypto {

Data randomBytes(std::size_t count);
void fillRandom(std::uint8_t* bytes, std::size_t count);

// A uniformly random 32-bit number.
std::uint32_t random32();

// A uniformly random number in [0, upperBound), without the bias of taking a
// 32-bit number modulo the bound; 0 when upperBound is 0 or 1.
std::uint32_t randomUniform(std::uint32_t upperBound);

}  // namespace os::crypto
