// SHA1Context: the running state of one SHA-1 digest (FIPS 180-4) and the
// security SDK's three digest calls on it. The compression and the padding
// are mbed TLS's (through os::crypto::Digest); the context keeps the 64-bit
// count of message bits taken in beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/crypto/Digest.h"

inline constexpr std::size_t kSHA1DigestLength = 20;

struct SHA1Context {
  os::crypto::Digest digest{os::crypto::DigestAlgorithm::SHA1};
  std::uint32_t bitCountLow = 0;
  std::uint32_t bitCountHigh = 0;
};

// The digest of the bytes, written to out (20 bytes). A null `bytes` with a
// length of 0 is the empty message.
void SHA1Digest(const void* bytes, std::size_t length, std::uint8_t out[kSHA1DigestLength]);
// Takes more message bytes; a length of 0 does nothing.
void SHA1Update(SHA1Context* context, const void* bytes, std::size_t length);
// Pads, writes the digest of everything taken in (20 bytes, big-endian
// words) and starts the context over.
void SHA1Final(std::uint8_t out[kSHA1DigestLength], SHA1Context* context);
