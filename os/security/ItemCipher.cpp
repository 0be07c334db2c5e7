/*
 * Seals and opens byte strings with AES-256-GCM. Both directions key a fresh Context, split one
 * buffer into nonce, body and tag by the same offsets, and answer nullopt when mbed TLS reports an
 * error. The Context destructor releases the cipher state on each return path.
 */
#include "os/security/ItemCipher.h"

#include <mbedtls/gcm.h>

#include "os/crypto/Random.h"

namespace os::security {
namespace {

// An AES-256-GCM context keyed for one call.
class Context {
 public:
  // Init comes before setkey so the destructor can free the context even when setting the key
  // fails. mbed TLS takes the key length in bits: 32 * 8 = 256.
  explicit Context(const std::array<std::uint8_t, ItemCipher::kKeySize>& key) {
    mbedtls_gcm_init(&ctx_);
    ok_ = mbedtls_gcm_setkey(&ctx_, MBEDTLS_CIPHER_ID_AES, key.data(),
                             static_cast<unsigned>(key.size() * 8)) == 0;
  }
  ~Context() { mbedtls_gcm_free(&ctx_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool ok() const { return ok_; }
  mbedtls_gcm_context* get() { return &ctx_; }

 private:
  mbedtls_gcm_context ctx_;
  bool ok_ = false;
};

}  // namespace

std::optional<os::Data> ItemCipher::seal(const os::Data& plain, const os::Data& associated) const {
  Context context(key_);
  if (!context.ok()) return std::nullopt;
  // One allocation holds all three parts. Eleven bytes of data give 12 + 11 + 16 = 39, with the
  // body at offset 12 and the tag at 23.
  os::Data sealed(kNonceSize + plain.size() + kTagSize);
  std::uint8_t* nonce = sealed.data();
  std::uint8_t* body = nonce + kNonceSize;
  std::uint8_t* tag = body + plain.size();
  // Must run before the encryption reads the nonce. GCM loses its protection if a nonce repeats
  // under the same key.
  os::crypto::fillRandom(nonce, kNonceSize);
  if (mbedtls_gcm_crypt_and_tag(context.get(), MBEDTLS_GCM_ENCRYPT, plain.size(), nonce, kNonceSize,
                                associated.data(), associated.size(), plain.data(), body, kTagSize,
                                tag) != 0) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<os::Data> ItemCipher::open(const os::Data& sealed, const os::Data& associated) const {
  // Keeps the subtraction below from wrapping around, as sizes are unsigned. Exactly 28 bytes is
  // accepted: that is sealed empty data, with length 0.
  if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  Context context(key_);
  if (!context.ok()) return std::nullopt;
  const std::size_t length = sealed.size() - kNonceSize - kTagSize;
  const std::uint8_t* nonce = sealed.data();
  const std::uint8_t* body = nonce + kNonceSize;
  const std::uint8_t* tag = body + length;
  os::Data plain(length);
  if (mbedtls_gcm_auth_decrypt(context.get(), length, nonce, kNonceSize, associated.data(),
                               associated.size(), tag, kTagSize, body, plain.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace os::security
