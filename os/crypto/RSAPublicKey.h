// os::crypto::RSAPublicKey: an RSA public key read from a SubjectPublicKeyInfo
// (DER, PEM, or the Base64 text of the DER), for PKCS#1 v1.5 encryption.
// Copies share the key; encryption is thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "os/base/Data.h"
#include "os/crypto/ByteView.h"
#include "os/crypto/Result.h"

namespace os::crypto {

class RSAPublicKey {
 public:
  // DER SubjectPublicKeyInfo (a bare PKCS#1 RSAPublicKey is accepted too).
  // A key of another algorithm, or bytes that are not a key, is refused.
  static Result<RSAPublicKey> fromDER(ByteView der);
  // "-----BEGIN PUBLIC KEY-----" (or "RSA PUBLIC KEY") text.
  static Result<RSAPublicKey> fromPEM(std::string_view pem);
  // Standard Base64 of the DER; white space and line breaks are skipped.
  static Result<RSAPublicKey> fromBase64(std::string_view text);

  std::size_t bits() const;
  // The modulus length in bytes: the length of every encrypted block.
  std::size_t size() const;

  // RSAES-PKCS1-v1_5 (block type 2, random non-zero padding): one block of
  // size() bytes. The plaintext may be at most size() - 11 bytes.
  Result<Data> encrypt(ByteView plaintext) const;

 private:
  struct Impl;
  explicit RSAPublicKey(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace os::crypto
