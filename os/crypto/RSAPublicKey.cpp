/*
 * Reads an RSA public key with mbed TLS and encrypts single PKCS#1 v1.5 blocks with it. PEM and
 * Base64 input are both brought into a form that fromDER() takes, so the type check and the
 * padding setup happen in one place. The parsed key lives in an Impl that copies share, and its
 * mutex makes their encryptions take turns. Input errors come back as failed results with a
 * message.
 */
#include "os/crypto/RSAPublicKey.h"

#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "os/crypto/Base64.h"
#include "os/crypto/Random.h"

namespace os::crypto {

// Owns the mbed TLS context. Copying is disabled because a member-wise copy would free the same
// key memory twice.
struct RSAPublicKey::Impl {
  std::mutex mutex;
  mbedtls_pk_context pk;
  Impl() { mbedtls_pk_init(&pk); }
  ~Impl() { mbedtls_pk_free(&pk); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

namespace {

using KeyResult = Result<RSAPublicKey>;

std::string mbedtlsError(const char* what, int code) {
  char buf[96];
  // The library's codes are negative, so the sign is printed by hand and the magnitude as hex:
  // -0x4080 shows as "-0x4080".
  std::snprintf(buf, sizeof buf, "%s (mbed TLS error -0x%04X)", what, static_cast<unsigned>(-code));
  return buf;
}

// Adapts fillRandom() to the callback signature mbed TLS expects, where 0 means success.
int randomForPadding(void*, unsigned char* out, std::size_t count) {
  fillRandom(out, count);
  return 0;
}

}  // namespace

Result<RSAPublicKey> RSAPublicKey::fromDER(ByteView der) {
  if (der.empty()) return KeyResult::failure("no public key bytes");
  auto impl = std::make_shared<Impl>();
  const int rc = mbedtls_pk_parse_public_key(&impl->pk, der.data(), der.size());
  if (rc != 0) return KeyResult::failure(mbedtlsError("not a public key", rc));
  // The parser accepts other key types too, and mbedtls_pk_rsa() may only be used on an RSA
  // context.
  if (mbedtls_pk_get_type(&impl->pk) != MBEDTLS_PK_RSA) {
    return KeyResult::failure(std::string("not an RSA key but ") + mbedtls_pk_get_name(&impl->pk));
  }
  mbedtls_rsa_set_padding(mbedtls_pk_rsa(impl->pk), MBEDTLS_RSA_PKCS_V15, 0);
  return KeyResult::success(RSAPublicKey(std::move(impl)));
}

Result<RSAPublicKey> RSAPublicKey::fromPEM(std::string_view pem) {
  if (pem.find("-----BEGIN ") == std::string_view::npos) {
    return KeyResult::failure("no PEM header");
  }
  // The PEM reader wants the terminating NUL counted in the length.
  const std::string text(pem);
  // fromDER() also serves PEM, since the mbed TLS parser recognises PEM text that ends in a NUL.
  return fromDER(ByteView(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1));
}

Result<RSAPublicKey> RSAPublicKey::fromBase64(std::string_view text) {
  auto der = base64Decode(text, {.skip = Base64Skip::WhiteSpace});
  if (!der) return KeyResult::failure(der.error());
  return fromDER(*der);
}

std::size_t RSAPublicKey::bits() const { return mbedtls_pk_get_bitlen(&impl_->pk); }

std::size_t RSAPublicKey::size() const { return mbedtls_pk_get_len(&impl_->pk); }

Result<Data> RSAPublicKey::encrypt(ByteView plaintext) const {
  const std::size_t k = size();
  // Written as a sum because k - 11 would wrap around for a tiny key. With k = 128, 117 bytes pass
  // (128 > 128 is false) and 118 do not.
  if (plaintext.size() + 11 > k) {
    return Result<Data>::failure("a " + std::to_string(plaintext.size()) +
                                 "-byte message does not fit a " + std::to_string(k) +
                                 "-byte RSA block (at most " + std::to_string(k < 11 ? 0 : k - 11) +
                                 " bytes)");
  }
  // The library writes a full modulus length whatever the size of the plaintext.
  Data out(k);
  // Copies of a key use the same context, and the library takes it as non-const.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const int rc = mbedtls_rsa_rsaes_pkcs1_v15_encrypt(mbedtls_pk_rsa(impl_->pk), randomForPadding,
                                                     nullptr, MBEDTLS_RSA_PUBLIC, plaintext.size(),
                                                     plaintext.data(), out.data());
  if (rc != 0) return Result<Data>::failure(mbedtlsError("RSA encryption failed", rc));
  return Result<Data>::success(std::move(out));
}

}  // namespace os::crypto
