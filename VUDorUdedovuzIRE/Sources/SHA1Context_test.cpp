/*
 * Checks the SHA-1 functions against known digests, compared as hex text. Messages go either
 * through SHA1Digest in one call or through one context in pieces, and both ways must agree. The
 * last test reads the context's bit count directly and uses the same context again after
 * SHA1Final.
 */
#include "VUDorUdedovuzIRE/Sources/SHA1Context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/crypto/Hex.h"

namespace {

// Taking the array by reference fixes its size at 20 when compiling, so a shorter buffer can't be
// passed.
std::string hex(const std::uint8_t (&d)[kSHA1DigestLength]) {
  return os::crypto::hexString(os::crypto::ByteView(d, kSHA1DigestLength));
}

std::string digestOf(const std::string& message) {
  std::uint8_t out[kSHA1DigestLength];
  SHA1Digest(message.data(), message.size(), out);
  return hex(out);
}

// Fed in pieces of `piece` bytes through one context.
std::string digestInPieces(const std::string& message, std::size_t piece) {
  // An empty message skips the loop and finishes a fresh context. The piece size must be above 0,
  // or the loop would not advance.
  SHA1Context context;
  for (std::size_t i = 0; i < message.size(); i += piece) {
    // The last piece may be short: 1000000 bytes in pieces of 4096 make 244 full updates and one
    // of 576.
    SHA1Update(&context, message.data() + i, std::min(piece, message.size() - i));
  }
  std::uint8_t out[kSHA1DigestLength];
  SHA1Final(out, &context);
  return hex(out);
}

TEST(SHA1ContextTest, StandardExampleMessages) {
  EXPECT_EQ(digestOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // This message is 56 bytes long, so its padding runs into a second block.
  EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(digestOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  std::uint8_t out[kSHA1DigestLength];
  SHA1Digest(nullptr, 0, out);
  EXPECT_EQ(hex(out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(digestInPieces(std::string(1000000, 'a'), 4096),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1ContextTest, PaddingAtTheBlockBoundary) {
  // 55 bytes pad within one block, 56 need a second one.
  EXPECT_EQ(digestOf(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  // Padding adds at least 9 bytes, one marker and eight of length: 55 + 9 = 64 fits a block, 56 +
  // 9 = 65 does not.
  EXPECT_EQ(digestOf(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  // A full block of message is followed by a block made of padding alone.
  EXPECT_EQ(digestOf(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(SHA1ContextTest, PiecesGiveTheSameDigestAsTheWhole) {
  std::string message;
  // The byte values repeat only after 256 steps, so neighbouring 64-byte blocks differ and a block
  // lost or taken twice would change the digest.
  for (int i = 0; i < 1000; ++i) message.push_back(static_cast<char>(i * 7 + 3));
  const std::string whole = digestOf(message);
  // 64 matches the block size, while 63 and 65 move the piece edge by one byte against the block
  // edge each time, and 1 fills blocks byte by byte.
  for (std::size_t piece : {1u, 63u, 64u, 65u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(digestInPieces(message, piece), whole);
  }
}

TEST(SHA1ContextTest, CountsBitsZeroLengthUpdatesAndStartsOverAfterFinal) {
  SHA1Context context;
  // Neither empty update may count, whether its pointer is null or not. The next two add 16 and 8
  // bits, which makes 24.
  SHA1Update(&context, "abc", 0);
  SHA1Update(&context, nullptr, 0);
  SHA1Update(&context, "ab", 2);
  SHA1Update(&context, "c", 1);
  EXPECT_EQ(context.bitCountLow, 24u);
  EXPECT_EQ(context.bitCountHigh, 0u);
  std::uint8_t out[kSHA1DigestLength];
  SHA1Final(out, &context);
  EXPECT_EQ(hex(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(context.bitCountLow, 0u);
  // The context starts over: the next digest is of the next message alone.
  SHA1Final(out, &context);
  // Nothing was fed in since the first SHA1Final, so this is the digest of the empty message.
  EXPECT_EQ(hex(out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
