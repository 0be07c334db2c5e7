/*
 * Runs a SHA-1 digest in one call or in steps, passing the bytes to the context's digest object
 * and keeping a count of message bits beside it.
 */
#include "VUDorUdedovuzIRE/Sources/SHA1Context.h"

#include <algorithm>

void SHA1Digest(const void* bytes, std::size_t length, std::uint8_t out[kSHA1DigestLength]) {
  SHA1Context context;
  SHA1Update(&context, bytes, length);
  SHA1Final(out, &context);
}

void SHA1Update(SHA1Context* context, const void* bytes, std::size_t length) {
  if (context == nullptr || bytes == nullptr || length == 0) return;
  // Joins the two halves so that a carry out of the low word reaches the high one: a low word of
  // 0xFFFFFFF8 plus one byte gives low 0 and high 1.
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(context->bitCountHigh) << 32 | context->bitCountLow) +
      static_cast<std::uint64_t>(length) * 8;
  context->bitCountLow = static_cast<std::uint32_t>(bits);
  context->bitCountHigh = static_cast<std::uint32_t>(bits >> 32);
  context->digest.update(os::crypto::ByteView(static_cast<const std::uint8_t*>(bytes), length));
}

void SHA1Final(std::uint8_t out[kSHA1DigestLength], SHA1Context* context) {
  if (context == nullptr) return;
  const os::Data digest = context->digest.finish();
  // A null out drops the digest, but the context is still finished and its count cleared.
  if (out != nullptr) std::copy_n(digest.begin(), kSHA1DigestLength, out);
  context->bitCountLow = 0;
  context->bitCountHigh = 0;
}
