// Message digests (MD5, SHA-1, SHA-256) and HMAC over them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/crypto/ByteView.h"

namespace os::crypto {

enum class DigestAlgorithm { MD5, SHA1, SHA256 };

// 16, 20 or 32.
std::size_t digestLength(DigestAlgorithm algorithm);

// One-shot digests.
Data digest(DigestAlgorithm algorithm, ByteView bytes);
Data md5(ByteView bytes);
Data sha1(ByteView bytes);
Data sha256(ByteView bytes);

// The digest as lower-case hex digits ("%02x" per byte).
std::string md5Hex(ByteView bytes);
std::string sha1Hex(ByteView bytes);
std::string sha256Hex(ByteView bytes);

// HMAC (RFC 2104); keys of any length, as the standard defines.
Data hmac(DigestAlgorithm algorithm, ByteView key, ByteView bytes);
Data hmacMD5(ByteView key, ByteView bytes);
Data hmacSHA1(ByteView key, ByteView bytes);
Data hmacSHA256(ByteView key, ByteView bytes);

// A digest fed in pieces. finish() gives the digest of everything fed since
// construction (or since the last finish()) and starts over.
class Digest {
 public:
  explicit Digest(DigestAlgorithm algorithm);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(ByteView bytes);
  Data finish();
  DigestAlgorithm algorithm() const { return algorithm_; }

 private:
  struct Impl;
  DigestAlgorithm algorithm_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::crypto
