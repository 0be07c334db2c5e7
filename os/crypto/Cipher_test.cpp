/*
 * Checks the ciphers against published vectors, their own inverse, and chosen bad input. The
 * vectors run without padding, so they pin the raw block operations; later tests build on those to
 * look at padding, modes, error texts and key derivation. Several tests encrypt or decrypt without
 * the padding option on purpose, to plant or reveal the bytes of a padding block. Error messages
 * are compared in full, so rewording one in crypt means changing it here too.
 */
#include "os/crypto/Cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/crypto/CryptoTestSupport_test.h"
#include "os/crypto/Hex.h"

namespace os::crypto {
namespace {

using testsupport::hex;

// One vector, with key, IV, plaintext and ciphertext written as hex. The results are compared as
// hex strings too, so the digits must be in the form hexString produces.
struct VectorCase {
  const char* name;
  Algorithm algorithm;
  unsigned options;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

// Raw block vectors, without padding, in both directions.
TEST(Cipher, PublishedVectors) {
  const std::vector<VectorCase> cases = {
      {"FIPS 197 C.1", Algorithm::AES, kOptionECBMode, "000102030405060708090a0b0c0d0e0f", "",
       "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS 197 B", Algorithm::AES, kOptionECBMode, "2b7e151628aed2a6abf7158809cf4f3c", "",
       "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
      {"SP 800-38A F.1.1 ECB-AES128", Algorithm::AES, kOptionECBMode,
       "2b7e151628aed2a6abf7158809cf4f3c", "",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
      {"SP 800-38A F.2.1 CBC-AES128", Algorithm::AES, kOptionNone,
       "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
       "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-67 TDEA example", Algorithm::TripleDES, kOptionECBMode,
       "0123456789abcdef23456789abcdef01456789abcdef0123", "",
       "5468652071756663"
       "6b2062726f776e20"
       "666f78206a756d70",  // "The qufck brown fox jump"
       "a826fd8ce53b855f"
       "cce21c8112256fe6"
       "68d5c05dd9b6b900"},
      {"3DES with three equal keys is single DES", Algorithm::TripleDES, kOptionECBMode,
       "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "", "0123456789abcdef",
       "85e813540f0ab405"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No case sets the padding option, so the ciphertext has to be exactly as long as the
    // plaintext.
    const auto enc =
        crypt(Operation::Encrypt, c.algorithm, c.options, hex(c.key), hex(c.iv), hex(c.plain));
    ASSERT_TRUE(enc.ok()) << enc.error();
    EXPECT_EQ(hexString(*enc), c.cipher);
    // Decrypts the listed ciphertext and not the result above, so each direction is held to the
    // vector by itself.
    const auto dec =
        crypt(Operation::Decrypt, c.algorithm, c.options, hex(c.key), hex(c.iv), hex(c.cipher));
    ASSERT_TRUE(dec.ok()) << dec.error();
    EXPECT_EQ(hexString(*dec), c.plain);
  }
}

TEST(Cipher, PaddedEncryptionKeepsTheRawBlocksAndAddsAFullPadBlock) {
  const Data key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  const Data iv = hex("000102030405060708090a0b0c0d0e0f");
  const Data plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const auto enc = aesCBCEncrypt(key, iv, plain);
  ASSERT_TRUE(enc.ok());
  // 32 bytes of input are already whole blocks, so a further 16 bytes of padding follow: 48.
  ASSERT_EQ(enc->size(), 48u);
  // The first two blocks match the unpadded CBC vector above: padding adds to the end and leaves
  // earlier blocks unchanged.
  EXPECT_EQ(hexString(Data(enc->begin(), enc->begin() + 32)),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  // The last block is 16 bytes of 0x10 chained on the second ciphertext block.
  const auto raw = crypt(Operation::Decrypt, Algorithm::AES, kOptionNone, key, iv, *enc);
  ASSERT_TRUE(raw.ok());
  // The raw decryption was made without the padding option, which keeps the pad block in the
  // output where it can be compared.
  EXPECT_EQ(Data(raw->begin() + 32, raw->end()), Data(16, 0x10));
}

// A padded combination of algorithm, mode and key for the round-trip test. There is no field for
// the key size: the length of key decides between AES-128 and AES-256.
struct Flavour {
  const char* name;
  Algorithm algorithm;
  unsigned options;
  Data key;
};

// The triple DES keys are 24 letters, the one length that algorithm takes; their three 8-byte
// parts differ, so all three DES steps use different keys.
std::vector<Flavour> flavours() {
  return {
      {"AES-128 ECB", Algorithm::AES, kOptionPKCS7Padding | kOptionECBMode, Data(16, 0x42)},
      {"AES-128 CBC", Algorithm::AES, kOptionPKCS7Padding, Data(16, 0x42)},
      {"AES-256 CBC", Algorithm::AES, kOptionPKCS7Padding, Data(32, 0x42)},
      {"3DES ECB", Algorithm::TripleDES, kOptionPKCS7Padding | kOptionECBMode,
       dataFromString("abcdefghijklmnopqrstuvwx")},
      {"3DES CBC", Algorithm::TripleDES, kOptionPKCS7Padding,
       dataFromString("abcdefghijklmnopqrstuvwx")},
  };
}

TEST(Cipher, PaddedRoundTripsForEveryLengthAroundTheBlocks) {
  for (const auto& f : flavours()) {
    SCOPED_TRACE(f.name);
    const std::size_t block = blockSize(f.algorithm);
    // Runs from empty input to one byte past three blocks, 49 bytes for AES and 25 for triple DES,
    // so each block boundary is met from both sides.
    for (std::size_t length = 0; length <= 3 * block + 1; ++length) {
      SCOPED_TRACE(length);
      Data plain(length);
      // 7 and 256 have no common factor, so no byte value repeats within these lengths, and blocks
      // that were swapped or repeated would show.
      for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
      // No IV is given. The CBC flavours then chain from zeros in both directions, and the ECB
      // ones do not use it.
      const auto enc = crypt(Operation::Encrypt, f.algorithm, f.options, f.key, {}, plain);
      ASSERT_TRUE(enc.ok()) << enc.error();
      // 1 to block bytes of padding: the next whole block above the length.
      EXPECT_EQ(enc->size(), (length / block + 1) * block);
      const auto dec = crypt(Operation::Decrypt, f.algorithm, f.options, f.key, {}, *enc);
      ASSERT_TRUE(dec.ok()) << dec.error();
      EXPECT_EQ(*dec, plain);
    }
  }
}

TEST(Cipher, ModesDiffer) {
  const Data key(16, 7);
  // Equal plaintext blocks make the modes distinguishable: ECB encrypts each block independently
  // and repeats itself, while CBC mixes the first ciphertext block into the second.
  const Data twoEqualBlocks(32, 0x61);
  const auto ecb =
      crypt(Operation::Encrypt, Algorithm::AES, kOptionECBMode, key, {}, twoEqualBlocks);
  const auto cbc = crypt(Operation::Encrypt, Algorithm::AES, kOptionNone, key, {}, twoEqualBlocks);
  ASSERT_TRUE(ecb.ok() && cbc.ok());
  EXPECT_EQ(Data(ecb->begin(), ecb->begin() + 16), Data(ecb->begin() + 16, ecb->end()));
  EXPECT_NE(Data(cbc->begin(), cbc->begin() + 16), Data(cbc->begin() + 16, cbc->end()));
  // CBC's first block under the zero IV is the ECB block.
  EXPECT_EQ(Data(cbc->begin(), cbc->begin() + 16), Data(ecb->begin(), ecb->begin() + 16));
  // No IV means an all-zero IV; ECB ignores any IV.
  EXPECT_EQ(*aesCBCEncrypt(key, {}, "x"), *aesCBCEncrypt(key, Data(16, 0), "x"));
  // Shows that the IV really enters the result; the equality above would also hold if it were
  // ignored.
  EXPECT_NE(*aesCBCEncrypt(key, {}, "x"), *aesCBCEncrypt(key, Data(16, 1), "x"));
  // A 3-byte IV would be refused in CBC mode. Here it must neither fail nor change the output.
  EXPECT_EQ(*crypt(Operation::Encrypt, Algorithm::AES, kOptionECBMode | kOptionPKCS7Padding, key,
                   Data(3, 1), "x"),
            *aesECBEncrypt(key, "x"));
}

// One final block and what unpadding should make of it. plainLength is looked at only when ok is
// true.
struct PadCase {
  const char* name;
  Data lastBlock;  // the decrypted last block
  bool ok;
  std::size_t plainLength;
};

// Blocks that decrypt to chosen plaintexts show the unpadding is strict.
TEST(Cipher, DecryptionRefusesBadPadding) {
  const Data key(16, 0x33);
  // Builds a 16-byte block that ends in the given bytes and is filled with 0x41 in front. That
  // filler is above 16, so it can never pass for a pad byte.
  auto block = [](std::initializer_list<std::uint8_t> tail) {
    Data b(16 - tail.size(), 0x41);
    b.insert(b.end(), tail);
    return b;
  };
  // The last byte announces the pad length. With 0x41, 0x03, 0x03 it says three, but the third
  // byte from the end is 0x41, so the block is refused. With a single 0x01 the other 15 bytes are
  // message.
  const std::vector<PadCase> cases = {
      {"one pad byte", block({0x01}), true, 15},
      {"three pad bytes", block({0x03, 0x03, 0x03}), true, 13},
      {"full pad block", Data(16, 0x10), true, 0},
      {"pad byte zero", block({0x00}), false, 0},
      {"pad byte above the block size", block({0x11}), false, 0},
      {"pad bytes that differ", block({0x02, 0x03, 0x03}), false, 0},
      {"pad shorter than its byte", block({0x41, 0x03, 0x03}), false, 0},
      {"pad of the whole block with one wrong byte", block({0x0f, 0x10, 0x10, 0x10}), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Encrypted without padding, so that the padded decryption below sees exactly the chosen block
    // as its last one.
    const auto cipher =
        crypt(Operation::Encrypt, Algorithm::AES, kOptionECBMode, key, {}, c.lastBlock);
    ASSERT_TRUE(cipher.ok());
    const auto dec = aesECBDecrypt(key, *cipher);
    EXPECT_EQ(dec.ok(), c.ok) << dec.error();
    if (c.ok) {
      EXPECT_EQ(dec->size(), c.plainLength);
    } else {
      // All the bad forms share one text; the message does not tell which rule was broken.
      EXPECT_EQ(dec.error(), "bad PKCS#7 padding");
    }
  }
}

TEST(Cipher, DecryptionWithTheWrongKeyOrDamagedDataDoesNotReturnTheMessage) {
  const Data key = dataFromString("0123456789abcdef");
  const std::string message = "a secret message of some length";
  const Data cipher = aesCBCEncrypt(key, {}, message).value();
  // The wrong key differs in its last character only. The garbage it yields may by chance end in
  // sound padding, for instance in 0x01, so success is allowed as long as the message is not
  // returned.
  const auto wrongKey = aesCBCDecrypt(dataFromString("0123456789abcdeg"), {}, cipher);
  EXPECT_TRUE(!wrongKey.ok() || *wrongKey != dataFromString(message));
  // The 31-byte message was padded to 32 bytes; dropping one leaves a partial block, which is
  // refused before any decryption.
  Data truncated(cipher.begin(), cipher.end() - 1);
  const auto cut = aesCBCDecrypt(key, {}, truncated);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "input of 31 bytes is not a whole number of 16-byte blocks");
}

// One call to crypt that must fail, with the exact text expected.
struct ErrorCase {
  const char* name;
  Operation operation;
  Algorithm algorithm;
  unsigned options;
  Data key;
  Data iv;
  Data input;
  const char* error;
};

TEST(Cipher, RefusesBadArguments) {
  const unsigned padded = kOptionPKCS7Padding;
  // Each case has a single thing wrong and is valid otherwise, so the error can only come from the
  // check it is meant for. The 3-byte inputs, for example, are fine because padding is on.
  const std::vector<ErrorCase> cases = {
      {"AES key of 15 bytes",
       Operation::Encrypt,
       Algorithm::AES,
       padded,
       Data(15),
       {},
       Data(3),
       "AES does not take a 15-byte key"},
      {"3DES key of 16 bytes",
       Operation::Encrypt,
       Algorithm::TripleDES,
       padded,
       Data(16),
       {},
       Data(3),
       "3DES does not take a 16-byte key"},
      {"AES IV of 8 bytes", Operation::Encrypt, Algorithm::AES, padded, Data(16), Data(8), Data(3),
       "the IV must be one block (16 bytes), not 8"},
      {"unpadded encryption of a partial block",
       Operation::Encrypt,
       Algorithm::AES,
       kOptionNone,
       Data(16),
       {},
       Data(15),
       "input of 15 bytes is not a whole number of 16-byte blocks"},
      {"padded decryption of a partial block",
       Operation::Decrypt,
       Algorithm::TripleDES,
       padded,
       Data(24),
       {},
       Data(12),
       "input of 12 bytes is not a whole number of 8-byte blocks"},
      {"padded decryption of nothing",
       Operation::Decrypt,
       Algorithm::AES,
       padded,
       Data(16),
       {},
       Data(),
       "no padding block in empty input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = crypt(c.operation, c.algorithm, c.options, c.key, c.iv, c.input);
    // Stops the test if a call succeeds, since there would be no error to read below.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // Without padding, nothing in is nothing out.
  const auto empty = crypt(Operation::Decrypt, Algorithm::AES, kOptionNone, Data(16), {}, Data());
  // The refusal of empty input applies to padded decryption only. Without padding, zero bytes
  // count as whole blocks and the cipher is not run at all.
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// The request envelope's payload: 3DES ECB with PKCS#7 under a 24-character
// key, whose output length is the payload length plus 8, rounded down to 8.
TEST(Cipher, TripleDESEnvelopeLengths) {
  // Passed directly as the key: its 24 characters are the 24 bytes triple DES needs, so
  // keyFromString is not involved.
  const std::string requestKey = "0a1b2c3d4e5f6g7h8i9j0k1l";
  for (std::size_t length = 1; length <= 40; ++length) {
    const Data payload(length, 0x7b);
    const auto enc = tripleDESECBEncrypt(requestKey, payload);
    ASSERT_TRUE(enc.ok());
    // 7 bytes give 15 / 8 * 8 = 8, while 8 bytes give 16, because a full block of input still gets
    // a whole block of padding.
    EXPECT_EQ(enc->size(), (length + 8) / 8 * 8);
    EXPECT_EQ(*tripleDESECBDecrypt(requestKey, *enc), payload);
  }
}

TEST(Cipher, KeyFromStringPadsWithZerosAndCuts) {
  EXPECT_EQ(keyFromString("abc", 16), Data({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The text has 19 characters, and the last three are dropped without an error.
  EXPECT_EQ(keyFromString("0123456789abcdefXYZ", 16), dataFromString("0123456789abcdef"));
  // The view's length is given explicitly so that the NUL and the "cd" behind it are really part
  // of the input. The copy must stop at the NUL even though 4 bytes would have room for more.
  EXPECT_EQ(keyFromString(std::string_view("ab\0cd", 5), 4), Data({'a', 'b', 0, 0}));
  EXPECT_EQ(keyFromString("", 4), Data(4, 0));
  // A short key text then works with the cipher as the zero-filled key.
  EXPECT_EQ(*aesECBEncrypt(keyFromString("key", 16), "hello"),
            *aesECBEncrypt(dataFromString(std::string("key") + std::string(13, '\0')), "hello"));
}

}  // namespace
}  // namespace os::crypto
