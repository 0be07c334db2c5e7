/*
 * Checks the digest, HMAC and hex functions against fixed expected values. The digest and HMAC
 * tests run tables of published vectors and compare the results as lower-case hex, so they also
 * lean on hexString(). The streaming test instead takes the one-shot digest() as its reference,
 * which the vector table has to vouch for. The hex tests cover both directions, including the
 * wording of the errors.
 */
#include "os/crypto/Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/crypto/CryptoTestSupport_test.h"
#include "os/crypto/Hex.h"

namespace os::crypto {
namespace {

using testsupport::hex;

// One row of the digest table: the message is text and the expected digest is lower-case hex, the
// form hexString() writes.
struct DigestCase {
  DigestAlgorithm algorithm;
  std::string input;
  const char* expected;
};

// Runs each vector through the one-shot digest() and checks both the length reported by
// digestLength() and the bytes.
TEST(Digest, PublishedVectors) {
  // A million bytes is exactly 15625 blocks of 64, so the padding falls in a block of its own.
  const std::string million(1000000, 'a');
  // 80 digits, longer than one 64-byte block.
  const std::string numbers =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  // 56 bytes. Padding needs at least 9 more (a marker byte and an 8-byte length), which makes 65,
  // so a second 64-byte block is required.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::vector<DigestCase> cases = {
      // RFC 1321, appendix A.5
      {DigestAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {DigestAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {DigestAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {DigestAlgorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {DigestAlgorithm::MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {DigestAlgorithm::MD5, numbers, "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180 examples
      {DigestAlgorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestAlgorithm::SHA1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {DigestAlgorithm::SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {DigestAlgorithm::SHA256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {DigestAlgorithm::SHA256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestAlgorithm::SHA256, twoBlocks,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {DigestAlgorithm::SHA256, million,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that a failure on the million-letter message does not flood the
    // output.
    SCOPED_TRACE(c.input.substr(0, 40));
    const Data d = digest(c.algorithm, c.input);
    EXPECT_EQ(d.size(), digestLength(c.algorithm));
    EXPECT_EQ(hexString(d), c.expected);
  }
}

// The shorthands must pick the right algorithm, so their results are compared with the same "abc"
// values as in the table above.
TEST(Digest, NamedShorthandsAndHexAgree) {
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Data and text views of the same bytes give the same digest.
  EXPECT_EQ(md5(dataFromString("abc")), md5(std::string("abc")));
  // Bytes past a NUL are part of the message.
  EXPECT_NE(md5(std::string_view("ab\0c", 4)), md5("ab"));
}

// Splitting a message must not affect its digest, and one Digest object must serve for a second
// message after finish().
TEST(Digest, FedInPiecesMatchesOneShot) {
  std::string message;
  // The letters repeat every 26 bytes, so neighbouring 64-byte blocks differ and a block that is
  // lost or swapped changes the digest. 1000 bytes make 15 full blocks and 40 bytes over.
  for (int i = 0; i < 1000; ++i) message.push_back(static_cast<char>('a' + i % 26));
  for (DigestAlgorithm algorithm :
       {DigestAlgorithm::MD5, DigestAlgorithm::SHA1, DigestAlgorithm::SHA256}) {
    const Data expected = digest(algorithm, message);
    // All three digests work on 64-byte blocks, so 63, 64 and 65 fall just under, on and just over
    // a block boundary. 1 buffers byte by byte, and 999 leaves a last piece of a single byte.
    for (std::size_t piece : {1u, 63u, 64u, 65u, 999u}) {
      SCOPED_TRACE(piece);
      Digest d(algorithm);
      for (std::size_t i = 0; i < message.size(); i += piece) {
        // substr() clamps at the end of the message, so the last piece may be shorter: with 65 the
        // sixteenth piece starts at 975 and holds 25 bytes.
        d.update(std::string_view(message).substr(i, piece));
      }
      d.update("");  // feeding nothing changes nothing
      EXPECT_EQ(d.finish(), expected);
      // finish() starts over.
      d.update("abc");
      // Would differ if any of the first message were left in the context.
      EXPECT_EQ(d.finish(), digest(algorithm, "abc"));
    }
  }
}

// Key and message are bytes rather than text, since several vectors use runs of values such as
// 0xaa or 0xdd.
struct HmacCase {
  DigestAlgorithm algorithm;
  Data key;
  Data message;
  const char* expected;
};

// Covers keys shorter and longer than a block for hmac(), then the three named shorthands.
TEST(Hmac, PublishedVectors) {
  // 80 bytes is more than the 64-byte block, so HMAC first replaces this key by its digest. The
  // shorter keys are only padded with zeros.
  const Data aa80(80, 0xaa);
  const std::string largerKey = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string largerBoth =
      "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
  const std::vector<HmacCase> cases = {
      // RFC 2202, HMAC-SHA1 test cases 1 to 7
      {DigestAlgorithm::SHA1, Data(20, 0x0b), dataFromString("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {DigestAlgorithm::SHA1, dataFromString("Jefe"),
       dataFromString("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {DigestAlgorithm::SHA1, Data(20, 0xaa), Data(50, 0xdd),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {DigestAlgorithm::SHA1, hex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       Data(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {DigestAlgorithm::SHA1, Data(20, 0x0c), dataFromString("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {DigestAlgorithm::SHA1, aa80, dataFromString(largerKey),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {DigestAlgorithm::SHA1, aa80, dataFromString(largerBoth),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
      // RFC 2202, HMAC-MD5
      {DigestAlgorithm::MD5, Data(16, 0x0b), dataFromString("Hi There"),
       "9294727a3638bb1c13f48ef8158bfc9d"},
      {DigestAlgorithm::MD5, dataFromString("Jefe"), dataFromString("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738"},
      {DigestAlgorithm::MD5, aa80, dataFromString(largerKey), "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      // RFC 4231, HMAC-SHA256 test cases 1 and 2
      {DigestAlgorithm::SHA256, Data(20, 0x0b), dataFromString("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {DigestAlgorithm::SHA256, dataFromString("Jefe"),
       dataFromString("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
  };
  for (const auto& c : cases) {
    // The expected value identifies the row, as keys and messages may not be printable.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(hexString(hmac(c.algorithm, c.key, c.message)), c.expected);
  }
  // Repeats the "Jefe" rows through the shorthands with string literals. They match only if the
  // terminating NUL of each literal is left out of the key and the message.
  EXPECT_EQ(hexString(hmacSHA1("Jefe", "what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(hexString(hmacMD5("Jefe", "what do ya want for nothing?")),
            "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(hexString(hmacSHA256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Hmac, EmptyKeyAndMessageAreValid) {
  // HMAC of nothing under no key is well defined (RFC 2104 pads the key).
  EXPECT_EQ(hexString(hmacSHA1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
  // The same empty input under MD5 must also give a full 16-byte result, not an error or an empty
  // string.
  EXPECT_EQ(hexString(hmacMD5("", "")), "74e6f7298a9c2d168935f58c001bad88");
}

// One row for dataFromHex(): the flag decides whether the last field is compared with the whole
// result or searched for in the error.
struct HexCase {
  std::string text;
  bool ok;
  const char* fragment;  // expected bytes as lower hex, or the error fragment
};

TEST(Hex, WritesLowerAndUpperCase) {
  // 0x00 and 0x0f show that leading zeros are kept, 0xa5 that the high digit comes first, and 0xff
  // that both digits follow the chosen case.
  const Data bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hexString(bytes), "000fa5ff");
  EXPECT_EQ(upperHexString(bytes), "000FA5FF");
  EXPECT_EQ(hexString(Data{}), "");
}

// The scan for bad characters runs before the length check. "00 11" has five characters, yet the
// error names the space and not the odd length; "abc" gets the length error because each of its
// characters is valid.
TEST(Hex, ReadsBothCasesAndNamesWhatItRefuses) {
  const std::vector<HexCase> cases = {
      {"", true, ""},
      {"000fA5Ff", true, "000fa5ff"},
      {"abc", false, "odd number of hex digits (3)"},
      {"0g", false, "invalid hex character 'g' at offset 1"},
      {"00 11", false, "' ' at offset 2"},
      {std::string("0\n"), false, "byte 0x0A at offset 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = dataFromHex(c.text);
    // Stops the test on a mismatch, so the branches below never read a value from a failure or an
    // error from a success.
    ASSERT_EQ(r.ok(), c.ok) << r.error();
    if (c.ok) {
      // Written back in lower case, so "000fA5Ff" has to come out as "000fa5ff".
      EXPECT_EQ(hexString(*r), c.fragment);
    } else {
      // Only a fragment is matched, which leaves the rest of the wording free to change.
      EXPECT_NE(r.error().find(c.fragment), std::string::npos) << r.error();
    }
  }
}

}  // namespace
}  // namespace os::crypto
