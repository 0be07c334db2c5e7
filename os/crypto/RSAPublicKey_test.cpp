/*
 * Tests RSAPublicKey against a real key pair: whatever the public half encrypts must decrypt to
 * the same text with the private half. The pair and its DER and PEM forms are made once and shared
 * by all the tests, which only read them. Decryption goes straight to mbed TLS, so the class under
 * test is not checked against itself. The last test covers input that must be refused, including a
 * valid key of another algorithm.
 */
#include "os/crypto/RSAPublicKey.h"

#include <gtest/gtest.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <memory>
#include <string>

#include "os/crypto/Base64.h"
#include "os/crypto/Random.h"

namespace os::crypto {
namespace {

// Random source in the form mbed TLS calls it, used for key generation and for the private-key
// operation.
int testRandom(void*, unsigned char* out, std::size_t n) {
  fillRandom(out, n);
  return 0;
}

// One 1024-bit key pair, made once for the suite, with its public half in
// the forms a caller may hold it.
class RSAPublicKeyTest : public ::testing::Test {
 protected:
  // Runs once before the first test because generating an RSA key is slow. The order matters: the
  // context must be set up as RSA before mbedtls_pk_rsa() can be used on it.
  static void SetUpTestSuite() {
    pair_ = new mbedtls_pk_context;
    mbedtls_pk_init(pair_);
    ASSERT_EQ(mbedtls_pk_setup(pair_, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)), 0);
    ASSERT_EQ(mbedtls_rsa_gen_key(mbedtls_pk_rsa(*pair_), testRandom, nullptr, 1024, 65537), 0);

    unsigned char buf[1024];
    const int n = mbedtls_pk_write_pubkey_der(pair_, buf, sizeof buf);
    ASSERT_GT(n, 0);
    // With n = 162 the copy takes bytes 862 to 1023 of the buffer.
    der_ = new Data(buf + sizeof buf - n, buf + sizeof buf);  // written at the end

    // Reuses the buffer, which is possible because the DER bytes were already copied out. The PEM
    // text is NUL-terminated, so it can be read as a C string.
    ASSERT_EQ(mbedtls_pk_write_pubkey_pem(pair_, buf, sizeof buf), 0);
    pem_ = new std::string(reinterpret_cast<const char*>(buf));
  }
  static void TearDownTestSuite() {
    // Frees what the context holds; the struct itself came from new and is deleted separately.
    mbedtls_pk_free(pair_);
    delete pair_;
    delete der_;
    delete pem_;
  }

  // Decrypts with the private key, as the receiving server would.
  static std::string privateDecrypt(const Data& block) {
    // One whole 1024-bit block, more than the 117 bytes a padded message can hold.
    unsigned char out[128];
    std::size_t length = 0;
    const int rc =
        mbedtls_rsa_pkcs1_decrypt(mbedtls_pk_rsa(*pair_), testRandom, nullptr, MBEDTLS_RSA_PRIVATE,
                                  &length, block.data(), out, sizeof out);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(rc, 0);
    return rc == 0 ? std::string(reinterpret_cast<const char*>(out), length) : std::string();
  }

  static mbedtls_pk_context* pair_;
  static Data* der_;
  static std::string* pem_;
};

// Null until SetUpTestSuite() fills them.
mbedtls_pk_context* RSAPublicKeyTest::pair_ = nullptr;
Data* RSAPublicKeyTest::der_ = nullptr;
std::string* RSAPublicKeyTest::pem_ = nullptr;

// Covers the full round trip and the key sizes: 1024 bits make a 128-byte modulus, and therefore a
// 128-byte block.
TEST_F(RSAPublicKeyTest, EncryptsForThePrivateKey) {
  const auto key = RSAPublicKey::fromDER(*der_);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->bits(), 1024u);
  EXPECT_EQ(key->size(), 128u);

  const std::string requestKey = "0a1b2c3d4e5f6g7h8i9j0k1l";  // 24 characters
  const auto block = key->encrypt(requestKey);
  ASSERT_TRUE(block.ok()) << block.error();
  EXPECT_EQ(block->size(), 128u);
  EXPECT_EQ(privateDecrypt(*block), requestKey);

  // The padding is random: the same message never gives the same block.
  const auto again = key->encrypt(requestKey);
  // Stops here on failure, since the lines below read the value.
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, *block);
  EXPECT_EQ(privateDecrypt(*again), requestKey);
}

// Tries both ends of the allowed range and the first length beyond it.
TEST_F(RSAPublicKeyTest, MessageLengthLimits) {
  const auto key = RSAPublicKey::fromDER(*der_).value();
  const std::string longest(117, 'm');  // 128 - 11
  const auto ok = key.encrypt(longest);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(privateDecrypt(*ok), longest);

  // An empty message is valid; the block then holds nothing but padding.
  const auto empty = key.encrypt("");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(privateDecrypt(*empty), "");

  // One byte too many: 118 + 11 is 129, which exceeds 128. The full message is compared because it
  // states both sizes and the limit.
  const auto tooLong = key.encrypt(std::string(118, 'm'));
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error(),
            "a 118-byte message does not fit a 128-byte RSA block (at most 117 bytes)");
}

// Each form must yield a key that works, not merely one that parses, so the first two are used to
// encrypt.
TEST_F(RSAPublicKeyTest, ReadsPEMAndBase64Forms) {
  const auto fromPem = RSAPublicKey::fromPEM(*pem_);
  ASSERT_TRUE(fromPem.ok()) << fromPem.error();
  EXPECT_EQ(privateDecrypt(*fromPem->encrypt("pem")), "pem");

  // The 1024-bit key's DER is 162 bytes, 216 Base64 characters.
  const std::string text = base64Encode(*der_);
  // 162 is divisible by 3, so the text is 54 groups of 4 characters with no padding sign.
  EXPECT_EQ(text.size(), 216u);
  const auto fromText = RSAPublicKey::fromBase64(text);
  ASSERT_TRUE(fromText.ok()) << fromText.error();
  EXPECT_EQ(privateDecrypt(*fromText->encrypt("b64")), "b64");

  // Asks for lines of 64 characters; fromBase64() has to skip the breaks between them.
  const auto broken = RSAPublicKey::fromBase64(base64Encode(*der_, {.lineLength = 64}));
  EXPECT_TRUE(broken.ok()) << broken.error();
}

// Each refusal comes from a different stage: the empty check, the parser, the PEM header check,
// the Base64 decoder and finally the key type check.
TEST_F(RSAPublicKeyTest, RefusesWhatIsNotAnRSAPublicKey) {
  EXPECT_EQ(RSAPublicKey::fromDER(Data()).error(), "no public key bytes");
  EXPECT_FALSE(RSAPublicKey::fromDER(dataFromString("not a key")).ok());
  // DER states its own length, so a key one byte short is refused, and so is one with an extra
  // byte at the end.
  Data cut(der_->begin(), der_->end() - 1);
  EXPECT_FALSE(RSAPublicKey::fromDER(cut).ok());
  Data longer = *der_;
  longer.push_back(0);
  EXPECT_FALSE(RSAPublicKey::fromDER(longer).ok());
  EXPECT_EQ(RSAPublicKey::fromPEM("MIGfMA0G").error(), "no PEM header");
  // The decoder's own error is passed through fromBase64() unchanged, so the offending character
  // and its offset can be checked here.
  const auto badText = RSAPublicKey::fromBase64("MIGf*MA0G");
  ASSERT_FALSE(badText.ok());
  EXPECT_NE(badText.error().find("'*' at offset 4"), std::string::npos) << badText.error();

  // An elliptic-curve public key parses as a key but is not RSA.
  mbedtls_pk_context ec;
  mbedtls_pk_init(&ec);
  ASSERT_EQ(mbedtls_pk_setup(&ec, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)), 0);
  ASSERT_EQ(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(ec), testRandom, nullptr),
            0);
  unsigned char buf[256];
  const int n = mbedtls_pk_write_pubkey_der(&ec, buf, sizeof buf);
  ASSERT_GT(n, 0);
  const auto ecKey = RSAPublicKey::fromDER(Data(buf + sizeof buf - n, buf + sizeof buf));
  // The result is already held in ecKey, so the context is freed before the next ASSERT, which
  // could leave the test early.
  mbedtls_pk_free(&ec);
  ASSERT_FALSE(ecKey.ok());
  // The last word is the name mbed TLS gives the key type.
  EXPECT_EQ(ecKey.error(), "not an RSA key but EC");
}

}  // namespace
}  // namespace os::crypto
