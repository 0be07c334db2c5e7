/*
 * Computes MD5, SHA-1 and SHA-256 digests and their HMACs through mbed TLS. The one-shot helpers
 * all end in digest() or hmac(), which size the output with digestLength() and get the library's
 * descriptor from requireInfo(). The Digest class keeps a running context instead, started on
 * construction and again after each finish(), so it can be fed at any time between. Every hex form
 * is the binary digest passed through hexString().
 */
#include "os/crypto/Digest.h"

#include <mbedtls/md.h>

#include <cstdlib>

#include "os/crypto/Hex.h"

namespace os::crypto {

namespace {

const mbedtls_md_info_t* infoFor(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::MD5:
      return mbedtls_md_info_from_type(MBEDTLS_MD_MD5);
    case DigestAlgorithm::SHA1:
      return mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
    case DigestAlgorithm::SHA256:
      return mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
  }
  // Reached only by a value outside the enumeration; requireInfo() turns the null into an abort.
  return nullptr;
}

// The three digests are built into the library; a missing one is a broken
// installation, not a run-time condition.
const mbedtls_md_info_t* requireInfo(DigestAlgorithm algorithm) {
  const mbedtls_md_info_t* info = infoFor(algorithm);
  if (info == nullptr) std::abort();
  return info;
}

}  // namespace

std::size_t digestLength(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::MD5:
      return 16;
    case DigestAlgorithm::SHA1:
      return 20;
    case DigestAlgorithm::SHA256:
      return 32;
  }
  // An empty buffer for an unknown algorithm is never written to, because digest() and hmac()
  // abort in requireInfo() before the library call.
  return 0;
}

Data digest(DigestAlgorithm algorithm, ByteView bytes) {
  Data out(digestLength(algorithm));
  mbedtls_md(requireInfo(algorithm), bytes.data(), bytes.size(), out.data());
  return out;
}

Data md5(ByteView bytes) { return digest(DigestAlgorithm::MD5, bytes); }
Data sha1(ByteView bytes) { return digest(DigestAlgorithm::SHA1, bytes); }
Data sha256(ByteView bytes) { return digest(DigestAlgorithm::SHA256, bytes); }

std::string md5Hex(ByteView bytes) { return hexString(md5(bytes)); }
std::string sha1Hex(ByteView bytes) { return hexString(sha1(bytes)); }
std::string sha256Hex(ByteView bytes) { return hexString(sha256(bytes)); }

Data hmac(DigestAlgorithm algorithm, ByteView key, ByteView bytes) {
  Data out(digestLength(algorithm));
  mbedtls_md_hmac(requireInfo(algorithm), key.data(), key.size(), bytes.data(), bytes.size(),
                  out.data());
  return out;
}

Data hmacMD5(ByteView key, ByteView bytes) { return hmac(DigestAlgorithm::MD5, key, bytes); }
Data hmacSHA1(ByteView key, ByteView bytes) { return hmac(DigestAlgorithm::SHA1, key, bytes); }
Data hmacSHA256(ByteView key, ByteView bytes) { return hmac(DigestAlgorithm::SHA256, key, bytes); }

struct Digest::Impl {
  mbedtls_md_context_t ctx;
  Impl() { mbedtls_md_init(&ctx); }
  ~Impl() { mbedtls_md_free(&ctx); }
};

Digest::Digest(DigestAlgorithm algorithm) : algorithm_(algorithm), impl_(std::make_unique<Impl>()) {
  // The final 0 asks for a plain digest, so no HMAC buffers are allocated.
  if (mbedtls_md_setup(&impl_->ctx, requireInfo(algorithm), 0) != 0) std::abort();
  mbedtls_md_starts(&impl_->ctx);
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from Digest has no Impl and must not be fed or finished until it is assigned again.
Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(ByteView bytes) {
  // An empty view may carry a null pointer, so it is not passed on.
  if (!bytes.empty()) mbedtls_md_update(&impl_->ctx, bytes.data(), bytes.size());
}

Data Digest::finish() {
  Data out(digestLength(algorithm_));
  mbedtls_md_finish(&impl_->ctx, out.data());
  // A finished context must be started again before it can take more bytes.
  mbedtls_md_starts(&impl_->ctx);
  return out;
}

}  // namespace os::crypto
