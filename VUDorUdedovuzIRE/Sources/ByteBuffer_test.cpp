/*
 * Checks ByteBuffer and HexEncode through their lengths, capacities, pointers and raw bytes. The
 * buffers come from the make functions, are resized or turned into hex text, and are then read
 * back through data(). One test fills a buffer by way of SHA1Digest, which ties the digest and hex
 * steps together. The last test calls HexEncode on a plain array, where the length argument
 * carries the capacity in and the digit count out.
 */
#include "VUDorUdedovuzIRE/Sources/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VUDorUdedovuzIRE/Sources/SHA1Context.h"

namespace {

// Reads n bytes from data() without looking at length(), so n may reach past the length but not
// past the allocation. Passing n to the string keeps zero bytes that a C string would end at.
std::string bytesOf(const ByteBuffer& b, std::uint64_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<std::size_t>(n));
}

TEST(ByteBufferTest, MakeZeroedCopyAndFromText) {
  ByteBuffer zeroed = ByteBuffer::makeZeroed(4);
  EXPECT_EQ(zeroed.length(), 4u);
  EXPECT_EQ(bytesOf(zeroed, 4), std::string(4, '\0'));
  // A length of 0 makes no allocation, hence the null pointer.
  EXPECT_EQ(ByteBuffer::makeZeroed(0).data(), nullptr);

  // The zero in the middle shows that the copy goes by length and does not stop at a terminator.
  const std::uint8_t raw[] = {1, 0, 2};
  ByteBuffer copy = ByteBuffer::makeCopy(raw, 3);
  EXPECT_EQ(copy.length(), 3u);
  EXPECT_EQ(std::memcmp(copy.data(), raw, 3), 0);

  ByteBuffer text = ByteBuffer::makeFromText("hello");
  EXPECT_EQ(text.length(), 5u);
  EXPECT_EQ(bytesOf(text, 5), "hello");
  EXPECT_EQ(ByteBuffer::makeFromText(nullptr).length(), 0u);
}

TEST(ByteBufferTest, ShrinkZeroesTheCutBytesAndKeepsTheAllocation) {
  ByteBuffer b = ByteBuffer::makeFromText("abcdef");
  const std::uint8_t* before = b.data();
  b.resize(2);
  EXPECT_EQ(b.length(), 2u);
  EXPECT_EQ(b.data(), before);
  EXPECT_EQ(b.capacity(), 6u);
  // Reads all 6 allocated bytes although the length is now 2, to see that "cdef" was overwritten.
  // The expected string needs its explicit 6, or it would end after "ab".
  EXPECT_EQ(bytesOf(b, 6), std::string("ab\0\0\0\0", 6));
  b.resize(2);  // equal: nothing
  EXPECT_EQ(b.data(), before);
}

TEST(ByteBufferTest, GrowKeepsTheOldBytesAndZeroFillsTheRest) {
  ByteBuffer b = ByteBuffer::makeFromText("ab");
  b.resize(5);
  EXPECT_EQ(b.length(), 5u);
  EXPECT_EQ(bytesOf(b, 5), std::string("ab\0\0\0", 5));
  // Growing also has to work from a buffer that holds nothing yet.
  ByteBuffer empty;
  empty.resize(3);
  EXPECT_EQ(bytesOf(empty, 3), std::string(3, '\0'));
  b.release();
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.length(), 0u);
}

TEST(ByteBufferTest, HexTextIsZeroTerminatedInsideItsAllocation) {
  // 0x00 and 0x0f need their leading zero kept, and 0xa5 and 0xff show lowercase digits. Four
  // bytes give 8 digits, and the terminator makes the capacity 9 without counting in the length.
  const std::uint8_t raw[] = {0x00, 0x0f, 0xa5, 0xff};
  ByteBuffer hex = ByteBuffer::hexText(ByteBuffer::makeCopy(raw, 4));
  EXPECT_EQ(hex.length(), 8u);
  EXPECT_EQ(hex.capacity(), 9u);
  EXPECT_STREQ(reinterpret_cast<const char*>(hex.data()), "000fa5ff");

  // Unlike makeZeroed(0), the hex text of nothing still has an allocation, which holds the
  // terminator.
  ByteBuffer emptyHex = ByteBuffer::hexText(ByteBuffer());
  EXPECT_EQ(emptyHex.length(), 0u);
  ASSERT_NE(emptyHex.data(), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(emptyHex.data()), "");
}

TEST(ByteBufferTest, TextDigestAsTheSecuritySDKBuildsIt) {
  ByteBuffer message = ByteBuffer::makeFromText("abc");
  // SHA1Digest writes through a bare pointer, so the 20 bytes must be there before the call.
  ByteBuffer digest = ByteBuffer::makeZeroed(kSHA1DigestLength);
  SHA1Digest(message.data(), static_cast<std::size_t>(message.length()), digest.data());
  ByteBuffer hex = ByteBuffer::hexText(digest);
  EXPECT_STREQ(reinterpret_cast<const char*>(hex.data()),
               "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HexEncodeTest, CapacityAndEmptySourceRules) {
  const std::uint8_t src[] = {0xab, 0x01, 0x7f};
  std::uint8_t dest[8];

  std::memset(dest, 'x', sizeof dest);
  // Three source bytes need 6 digits, so 5 is refused, and both the length and the destination
  // stay as they were.
  std::size_t len = 5;  // 2n - 1
  EXPECT_EQ(HexEncode(src, 3, dest, &len), -1);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(dest[0], 'x');  // nothing written

  len = 6;  // exactly 2n: digits, no terminator
  EXPECT_EQ(HexEncode(src, 3, dest, &len), 0);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), 6), "ab017f");
  EXPECT_EQ(dest[6], 'x');

  // A null source counts as empty even with a count of 3: the call succeeds, sets the length to 0
  // and writes just the terminator.
  len = 8;
  EXPECT_EQ(HexEncode(nullptr, 3, dest, &len), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(dest[0], 0);

  // No room even for the terminator of an empty source: nothing is written.
  dest[0] = 'x';
  len = 0;
  EXPECT_EQ(HexEncode(src, 0, dest, &len), 0);
  EXPECT_EQ(dest[0], 'x');
  // Without a length pointer there is no capacity to check against, so the call fails.
  EXPECT_EQ(HexEncode(src, 1, dest, nullptr), -1);
}

}  // namespace
