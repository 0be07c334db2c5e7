/*
 * Builds the request envelope and offers the matching triple DES decryption. makeRequestKey
 * supplies a key text; encryptEnvelope asks the RSA and triple DES routines for their sizes,
 * checks its arguments, then has both write directly into the caller's buffer and adds the length
 * fields last. The routines keep no state between calls. Size questions are answered before keys
 * and payload are checked, so a too-small buffer is reported ahead of a bad key.
 */
#include "paysdk/APSecurityRoutines.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "os/crypto/Base64.h"
#include "os/crypto/Cipher.h"
#include "os/crypto/RSAPublicKey.h"
#include "os/crypto/Random.h"

namespace {

constexpr std::string_view kRequestKeyAlphabet = "0123456789abcdefghijklmnopqrstuvwsyz";

// PKCS#7 adds 1 to 8 bytes, so a full block gains another: 0 gives 8, 13 gives 16 and 16 gives 24.
std::size_t paddedLength(std::size_t length) { return (length + 8) / 8 * 8; }

void writeLengthField(std::uint8_t* out, std::size_t value) {
  // snprintf ends the text with a NUL, so it is formatted aside and only the five digits are
  // copied; written in place, the NUL would overwrite the first byte of the data that follows.
  char field[kAPLengthFieldLength + 1];
  std::snprintf(field, sizeof field, "%05zu", value);
  std::memcpy(out, field, kAPLengthFieldLength);
}

// The gateway key of a public key text: Base64 of a DER SubjectPublicKeyInfo
// holding a 1024-bit RSA key.
std::optional<os::crypto::RSAPublicKey> gatewayKeyOf(const char* publicKeyText) {
  if (!publicKeyText) return std::nullopt;
  auto der = os::crypto::base64Decode(publicKeyText);
  if (!der) return std::nullopt;
  auto key = os::crypto::RSAPublicKey::fromDER(der.value());
  if (!key || key->size() != kAPRSABlockLength) return std::nullopt;
  return key.value();
}

}  // namespace

bool isUsableGatewayPublicKey(const char* publicKeyText) {
  return publicKeyText && std::strlen(publicKeyText) < kAPMaxPublicKeyTextLength &&
         gatewayKeyOf(publicKeyText).has_value();
}

void makeRequestKey(APTaskInfoData* info) {
  if (!info) return;
  // The bytes past the 24 characters stay zero and end the key as a C string, the form
  // encryptEnvelope and tripleDesDecrypt measure with strlen.
  info->bytes.fill(0);
  for (std::size_t i = 0; i < APTaskInfoData::kKeyLength; ++i) {
    info->bytes[i] = static_cast<std::uint8_t>(
        kRequestKeyAlphabet[os::crypto::randomUniform(kRequestKeyAlphabet.size())]);
  }
}

int rsaEncryptRequestKey(std::uint8_t* out, std::size_t* capacity, const char* keyText,
                         const char* publicKeyText) {
  if (!capacity) return kAPSecurityFailure;
  if (!out || *capacity < kAPRSABlockLength) {
    *capacity = kAPRSABlockLength;
    return kAPSecurityBufferTooSmall;
  }
  if (!keyText) return kAPSecurityFailure;
  auto key = gatewayKeyOf(publicKeyText);
  if (!key) return kAPSecurityFailure;
  auto block = key->encrypt(std::string_view(keyText));
  if (!block || block->size() != kAPRSABlockLength) return kAPSecurityFailure;
  std::memcpy(out, block->data(), kAPRSABlockLength);
  *capacity = kAPRSABlockLength;
  return static_cast<int>(kAPRSABlockLength);
}

int tripleDesCrypt(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* input,
                   std::size_t length, APCryptOperation operation, const std::uint8_t* key24) {
  if (!capacity) return kAPSecurityFailure;
  // The same bound serves decryption, though the plaintext is shorter: 16 bytes of ciphertext ask
  // for 24 of capacity.
  std::size_t needed = paddedLength(length);
  if (*capacity < needed) {
    *capacity = needed;
    return kAPSecurityBufferTooSmall;
  }
  if (!out) return kAPSecurityNoOutputBuffer;
  // A null input is allowed for length 0, which encrypts to one block of padding.
  if (!key24 || (!input && length > 0)) return kAPSecurityFailure;
  os::crypto::ByteView key(key24, APTaskInfoData::kKeyLength);
  os::crypto::ByteView data(input, length);
  auto result = operation == APCryptOperation::Encrypt ? os::crypto::tripleDESECBEncrypt(key, data)
                                                       : os::crypto::tripleDESECBDecrypt(key, data);
  if (!result || result->size() > *capacity) return kAPSecurityFailure;
  if (!result->empty()) std::memcpy(out, result->data(), result->size());
  *capacity = result->size();
  return kAPSecuritySuccess;
}

int encryptEnvelope(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* payload,
                    std::size_t length, const char* requestKey, const char* publicKeyText) {
  if (!capacity) return kAPSecurityFailure;
  // Zero capacities make both calls pure size queries, so the null buffer and key are never read.
  // A 13-byte payload needs 128 + 16 + 2 * 5 = 154 bytes.
  std::size_t rsaLength = 0;
  rsaEncryptRequestKey(nullptr, &rsaLength, requestKey, publicKeyText);
  std::size_t cipherLength = 0;
  tripleDesCrypt(nullptr, &cipherLength, payload, length, APCryptOperation::Encrypt, nullptr);
  std::size_t needed = rsaLength + cipherLength + 2 * kAPLengthFieldLength;
  if (!out || *capacity < needed) {
    *capacity = needed;
    return kAPSecurityBufferTooSmall;
  }
  // tripleDesCrypt reads 24 bytes from a bare pointer, so a shorter text must not get there.
  if (!requestKey || std::strlen(requestKey) != APTaskInfoData::kKeyLength) {
    return kAPSecurityFailure;
  }
  // Ciphertext lengths are multiples of 8, so 99992 is the largest that passes, from a payload of
  // at most 99991 bytes.
  if (cipherLength >= kAPMaxCiphertextLength) return kAPSecurityFailure;
  if (!publicKeyText || std::strlen(publicKeyText) >= kAPMaxPublicKeyTextLength) {
    return kAPSecurityFailure;
  }

  std::uint8_t* rsaBlock = out + kAPLengthFieldLength;
  std::size_t rsaCapacity = kAPRSABlockLength;
  if (rsaEncryptRequestKey(rsaBlock, &rsaCapacity, requestKey, publicKeyText) !=
      static_cast<int>(kAPRSABlockLength)) {
    return kAPSecurityFailure;
  }
  std::uint8_t* cipher = rsaBlock + kAPRSABlockLength + kAPLengthFieldLength;
  std::size_t produced = cipherLength;
  if (tripleDesCrypt(cipher, &produced, payload, length, APCryptOperation::Encrypt,
                     reinterpret_cast<const std::uint8_t*>(requestKey)) != kAPSecuritySuccess ||
      produced != cipherLength) {
    return kAPSecurityFailure;
  }
  writeLengthField(out, kAPRSABlockLength);
  writeLengthField(rsaBlock + kAPRSABlockLength, cipherLength);
  *capacity = needed;
  return static_cast<int>(needed);
}

int tripleDesDecrypt(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* input,
                     std::size_t length, const char* requestKey) {
  // Checks the key just when tripleDesCrypt would go on to read it; a size query or a missing
  // buffer passes through and gets its usual code, even with a null key.
  if (capacity && out && *capacity >= paddedLength(length) &&
      (!requestKey || std::strlen(requestKey) != APTaskInfoData::kKeyLength)) {
    return kAPSecurityFailure;
  }
  return tripleDesCrypt(out, capacity, input, length, APCryptOperation::Decrypt,
                        reinterpret_cast<const std::uint8_t*>(requestKey));
}
