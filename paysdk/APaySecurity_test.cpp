/*
 * Checks the request keys, the envelope, reply decryption and the choice of public key, using
 * GatewayCryptoKit as the gateway's side that holds the private keys. Most tests make a request
 * key, seal a payload through the shared APaySecurity and open the result with the kit, so both
 * sides must agree on the layout. The stored public key is state outside the object under test,
 * and several tests change it before they encrypt. One test calls the byte routines directly for
 * their return codes and sizes, and the last one seals from four threads while the stored key
 * changes.
 */
#include "paysdk/APaySecurity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "paysdk/APKKeychainBindings.h"
#include "paysdk/APSecurityRoutines.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "tests/servers/GatewayCryptoKit.h"

namespace {

using paysdk::testsupport::PaySDKTest;

os::Data bytes(std::size_t n, std::uint8_t fill = 'p') { return os::Data(n, fill); }

// Copies at most kKeyLength bytes, so a longer text cannot run past the key's place; a shorter one
// is copied as it is, which the wrong-length case relies on.
APTaskInfoData infoWithKey(const std::string& key) {
  APTaskInfoData info;
  std::memcpy(info.bytes.data(), key.data(), std::min(key.size(), APTaskInfoData::kKeyLength));
  return info;
}

// Reads the five characters of a length field at the given offset. The data must reach at least
// five bytes past it, so the callers check the envelope's size first.
std::string lengthField(const os::Data& d, std::size_t at) {
  return std::string(d.begin() + at, d.begin() + at + 5);
}

class APaySecurityTest : public PaySDKTest {
 protected:
  // This refers to the one shared object, so a fresh fixture does not mean a fresh APaySecurity;
  // what can differ between tests is the keychain behind it.
  APaySecurity& security = APaySecurity::sharedSecurity();
};

TEST_F(APaySecurityTest, RequestKeysUseTheAlphabetWithoutXAndLeaveTheTailZero) {
  std::set<char> seen;
  std::set<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    APTaskInfoData info;
    // The non-zero fill makes the tail check count: bytes 24 to 29 can be zero only if
    // makeRequestKey() writes them.
    info.bytes.fill(0xAA);
    makeRequestKey(&info);
    for (std::size_t b = 24; b < 30; ++b) ASSERT_EQ(info.bytes[b], 0) << b;
    std::string key = info.requestKey();
    ASSERT_EQ(key.size(), 24u);
    for (char c : key) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
      ASSERT_NE(c, 'x');
      seen.insert(c);
    }
    keys.insert(key);
  }
  // Ten digits and 25 letters make 35. The 300 keys give 7200 characters, about 200 for each entry
  // of the alphabet, so a character that can occur is practically certain to be seen.
  EXPECT_EQ(seen.size(), 35u) << "36 entries, 's' twice, no 'x'";
  EXPECT_EQ(keys.size(), 300u) << "keys made back to back differ";
}

TEST_F(APaySecurityTest, EnvelopeLayoutAndPaddingSizes) {
  const auto& kit = GatewayCryptoKit::builtInKeyPair();
  struct Case {
    std::size_t payload, cipher;
  } cases[] = {{100, 104}, {96, 104}, {1, 8}, {7, 8}, {8, 16}, {0, 8}};
  // Padding always adds 1 to 8 bytes, so the cipher length is 8 * (payload / 8 + 1) in whole
  // numbers: 100 gives 104, 96 also gives 104 because a full block is added, and an empty payload
  // still gives 8.
  for (const auto& c : cases) {
    APTaskInfoData info;
    makeRequestKey(&info);
    auto envelope = security.encryptData(bytes(c.payload), info);
    ASSERT_TRUE(envelope) << c.payload;
    // Two five-digit length fields surround the 128-byte RSA block, so a payload of 100 makes 5 +
    // 128 + 5 + 104 = 242 bytes.
    EXPECT_EQ(envelope->size(), 5 + 128 + 5 + c.cipher) << c.payload;
    EXPECT_EQ(lengthField(*envelope, 0), "00128");
    char n[6];
    std::snprintf(n, sizeof n, "%05zu", c.cipher);
    // The second length field starts after the first field and the RSA block, at 5 + 128 = 133,
    // and is padded with zeros to five digits, as in "00104".
    EXPECT_EQ(lengthField(*envelope, 133), n) << c.payload;
    // The gateway's side opens it: the same key and payload.
    auto opened = GatewayCryptoKit::openEnvelope(kit.privateKeyPEM, *envelope);
    ASSERT_TRUE(opened) << c.payload;
    EXPECT_EQ(opened->requestKey, info.requestKey());
    EXPECT_EQ(opened->payload, bytes(c.payload));
    // The opener must have used the whole envelope, so no bytes are left over after the cipher.
    EXPECT_EQ(opened->length, envelope->size());
  }
}

TEST_F(APaySecurityTest, RepliesDecryptWithTheirRequestKeyOnly) {
  APTaskInfoData info = infoWithKey("abcdefghijklmnopqrstuvw0");
  // 37 is not a multiple of 8, so the cipher has 40 bytes and the equality below also proves that
  // the 3 padding bytes are removed.
  os::Data reply(37, 'r');
  os::Data cipher = GatewayCryptoKit::tripleDESEncrypt(info.requestKey(), reply);
  EXPECT_EQ(security.decryptData(cipher, info), reply);
  // A different key (fixed, so the padding check fails deterministically).
  EXPECT_FALSE(security.decryptData(cipher, infoWithKey("0123456789abcdefghijklmn")));
  // Lengths that are not whole blocks, and nothing at all.
  EXPECT_FALSE(security.decryptData(os::Data(cipher.begin(), cipher.end() - 1), info));
  EXPECT_FALSE(security.decryptData(os::Data(), info));
  // A key that is not 24 characters long.
  EXPECT_FALSE(security.decryptData(cipher, infoWithKey("short")));
}

// The first check needs a keychain without a "public_key" item, so this test depends on starting
// with none stored.
TEST_F(APaySecurityTest, BuiltInKeyUntilTheGatewaySendsOne) {
  EXPECT_EQ(security.publicKey(), kAPayBuiltInPublicKey);
  EXPECT_EQ(std::strlen(kAPayBuiltInPublicKey), 216u);
  auto pair = GatewayCryptoKit::generateKeyPair();
  ASSERT_TRUE(pair);
  // The DER form of a 1024-bit key with the usual exponent has 162 bytes, and Base64 turns each 3
  // bytes into 4 characters: 162 / 3 * 4 = 216, with no "=" at the end.
  EXPECT_EQ(pair->publicKeyBase64.size(), 216u);

  security.savePublicKey(pair->publicKeyBase64);
  EXPECT_EQ(security.publicKey(), pair->publicKeyBase64);
  security.savePublicKey(std::nullopt);
  EXPECT_EQ(security.publicKey(), pair->publicKeyBase64) << "nil keeps the stored key";

  APTaskInfoData info;
  makeRequestKey(&info);
  auto envelope = security.encryptData(bytes(50), info);
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(GatewayCryptoKit::openEnvelope(pair->privateKeyPEM, *envelope));
  EXPECT_FALSE(
      GatewayCryptoKit::openEnvelope(GatewayCryptoKit::builtInKeyPair().privateKeyPEM, *envelope))
      << "the new key, not the built-in one";
}

TEST_F(APaySecurityTest, KeysThatCannotEncryptGiveNoEnvelope) {
  APTaskInfoData info;
  makeRequestKey(&info);
  // A stored garbage key (as an earlier version could leave one), valid
  // Base64 that is no key, a key text of 1024 bytes.
  for (const std::string& key :
       {std::string("not base64 at all!"), std::string("AAAAAAAA"), std::string(1024, 'A')}) {
    // Writing to the keychain directly goes around the check in savePublicKey(), so encryptData()
    // has to refuse these texts by itself. The 1024-character text is stopped by the length test
    // before any sealing is tried.
    APKKeychainBindings::sharedKeychainBindings().setObject(key, "public_key");
    EXPECT_FALSE(security.encryptData(bytes(10), info)) << key.substr(0, 20);
  }
  // A ciphertext that would need six digits.
  APaySecurity::sharedSecurity().savePublicKey(std::string(kAPayBuiltInPublicKey));
  // The length field has five digits, so 99999 is the most it can state. 99991 bytes pad to 99992,
  // which fits; one byte more fills its last block, gains a whole block of padding and reaches
  // 100000.
  EXPECT_TRUE(security.encryptData(bytes(99991), info)) << "N = 99992";
  EXPECT_FALSE(security.encryptData(bytes(99992), info)) << "N = 100000";
}

// An RSA key of 2048 bits and an EC P-256 key, Base64 of their DER
// SubjectPublicKeyInfo: well-formed keys the 128-byte RSA block cannot use.
constexpr const char* kRSA2048PublicKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAwkmi5Fbj10Gba5w/FZfv+ewN4XzDYrDrQEUqEbliwkTaFLp9"
    "mWV/rqJw1CSBBaHYvyF3aW9o3C1e7iwBJ7JFFnwTnrceBZPb62bGXmi4Eh0blVZbOYiLte87ArB66iSaR6hHJN2VIFm0"
    "BSUkrLb8ZjAQ/tfDFmvIf5SF24H7Q6189KaQSMfzC3vSxs0UGDqapSikzp0Kv8ubdZKufojFLdAF8Rt8FmyOd9oNUVWk"
    "MSxrQBUGPfR1Xt7sILN05H8rX3eg/iV0HemUUoTn6jATIElyt+zvO8e+QpaiwdFyhhtgAWgWfLycyfHjASbR4Y7S4FTQ"
    "Is190O0QG4jKHnxwawIDAQAB";
constexpr const char* kECPublicKey =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE4Sy3ZNv2j6C0wRQkjJPDY77QC3o/l10lARcKi82bQbjmSde8D2n8oj0N"
    "w67n9MFoq9blvKbLJcjqCcOYNGx96g==";

TEST_F(APaySecurityTest, OnlyAKeyTheEnvelopeCanUseIsStored) {
  auto pair = GatewayCryptoKit::generateKeyPair();
  ASSERT_TRUE(pair);
  const std::string good = pair->publicKeyBase64;
  struct Case {
    const char* name;
    std::string key;
  };
  // Each entry fails for a different reason. The cut key loses 8 of 216 characters, which leaves
  // 208, still a multiple of 4: the Base64 is well formed and only the DER inside is incomplete.
  const Case refused[] = {
      {"garbage", "not base64 at all!"},
      {"empty", ""},
      {"Base64 that is no key", "bm90IGEga2V5"},
      {"the good key cut short", good.substr(0, good.size() - 8)},
      {"2048-bit RSA", kRSA2048PublicKey},
      {"EC P-256", kECPublicKey},
  };
  // Every text is tried over two different stored keys. With only the built-in one stored, a
  // refusal that wrongly removed the item would go unnoticed, because publicKey() falls back to
  // the same text.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // The previous round ends with the good key stored, so the starting key is set again here.
    security.savePublicKey(std::string(kAPayBuiltInPublicKey));
    security.savePublicKey(c.key);
    EXPECT_EQ(security.publicKey(), kAPayBuiltInPublicKey) << "the stored key stays";
    security.savePublicKey(good);
    security.savePublicKey(c.key);
    EXPECT_EQ(security.publicKey(), good) << "the stored key stays";
  }
  // The kept key still seals envelopes the gateway opens.
  APTaskInfoData info;
  makeRequestKey(&info);
  auto envelope = security.encryptData(bytes(40), info);
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(GatewayCryptoKit::openEnvelope(pair->privateKeyPEM, *envelope));
}

// Pins the size protocol that encryptData() and decryptData() depend on: a call with too little
// room returns -16 and writes the room needed into capacity, and a second call with that room does
// the work.
TEST_F(APaySecurityTest, ByteRoutinesAnswerTheirSizes) {
  std::size_t capacity = 0;
  EXPECT_EQ(rsaEncryptRequestKey(nullptr, &capacity, "k", kAPayBuiltInPublicKey), -16);
  EXPECT_EQ(capacity, 128u);
  std::uint8_t small[64];
  // 64 bytes are fewer than the 128 of the RSA block, so a real but small buffer gets the same
  // answer as none.
  capacity = sizeof small;
  EXPECT_EQ(rsaEncryptRequestKey(small, &capacity, "k", kAPayBuiltInPublicKey), -16);
  EXPECT_EQ(capacity, 128u);
  std::uint8_t block[128];
  capacity = sizeof block;
  EXPECT_EQ(rsaEncryptRequestKey(block, &capacity, "k", "garbage"), kAPSecurityFailure);
  EXPECT_EQ(rsaEncryptRequestKey(block, &capacity, "k", kAPayBuiltInPublicKey), 128);

  const std::uint8_t key[24] = {'k'};
  const std::uint8_t input[20] = {};
  capacity = 0;
  EXPECT_EQ(tripleDesCrypt(nullptr, &capacity, input, 20, APCryptOperation::Encrypt, key), -16);
  EXPECT_EQ(capacity, 24u);
  // capacity still holds the 24 from the call before, so the room is now enough and the missing
  // buffer gets its own code, -18.
  EXPECT_EQ(tripleDesCrypt(nullptr, &capacity, input, 20, APCryptOperation::Encrypt, key), -18);
  std::uint8_t out[24];
  EXPECT_EQ(tripleDesCrypt(out, &capacity, input, 20, APCryptOperation::Encrypt, key), 0);
  EXPECT_EQ(capacity, 24u);

  capacity = 0;
  EXPECT_EQ(encryptEnvelope(nullptr, &capacity, input, 20, "abcdefghijklmnopqrstuvw0",
                            kAPayBuiltInPublicKey),
            -16);
  // 20 bytes pad to 24, and the two length fields add 10, so the total is 162.
  EXPECT_EQ(capacity, 128u + 24u + 10u);
  capacity = 0;
  EXPECT_EQ(tripleDesDecrypt(nullptr, &capacity, out, 24, "abcdefghijklmnopqrstuvw0"), -16);
  // The answer is an upper bound, not the plain length: 24 bytes of cipher ask for 32, although
  // they hold only 20 bytes of data.
  EXPECT_EQ(capacity, 32u);
}

// Thread 0 switches the stored key, the other one on even rounds and the built-in one on odd
// rounds, while all four threads seal 10 envelopes each. Which key an envelope gets depends on
// timing, so either private key may open it; an envelope that mixed two keys or two requests would
// open with neither.
TEST_F(APaySecurityTest, ConcurrentEncryptionsWithDifferentKeysStayApart) {
  auto pair = GatewayCryptoKit::generateKeyPair();
  ASSERT_TRUE(pair);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (t == 0 && i % 2 == 0)
          APaySecurity::sharedSecurity().savePublicKey(pair->publicKeyBase64);
        if (t == 0 && i % 2 == 1) {
          APaySecurity::sharedSecurity().savePublicKey(std::string(kAPayBuiltInPublicKey));
        }
        APTaskInfoData info;
        makeRequestKey(&info);
        auto envelope = APaySecurity::sharedSecurity().encryptData(bytes(64, 't'), info);
        bool opened =
            envelope && (GatewayCryptoKit::openEnvelope(pair->privateKeyPEM, *envelope) ||
                         GatewayCryptoKit::openEnvelope(
                             GatewayCryptoKit::builtInKeyPair().privateKeyPEM, *envelope));
        if (!opened) ++failures;
      }
    });
  }
  // The joins must come before the count is read, and before pair and failures, which the threads
  // hold by reference, go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
