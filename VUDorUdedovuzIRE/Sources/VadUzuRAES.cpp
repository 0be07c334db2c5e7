/*
 * Encrypts or decrypts data with AES under a key made from text; both public functions differ only
 * in the operation they hand to run().
 */
#include "VUDorUdedovuzIRE/Sources/VadUzuRAES.h"

#include "os/crypto/Cipher.h"

namespace {

constexpr std::size_t kKeyLength = 16;

std::optional<os::Data> run(os::crypto::Operation operation, const std::optional<os::Data>& input,
                            std::string_view key) {
  if (!input) return std::nullopt;
  // Tested before the key, so empty input gives empty output even when the key is empty too.
  if (input->empty()) return os::Data();
  if (key.empty()) return std::nullopt;
  // Brings a text of whatever length to the 16 bytes that AES-128 takes.
  const os::Data keyBytes = os::crypto::keyFromString(key, kKeyLength);
  auto result = os::crypto::crypt(operation, os::crypto::Algorithm::AES,
                                  os::crypto::kOptionPKCS7Padding, keyBytes, {}, *input);
  // The cipher's own error is dropped here; callers see only an absent result.
  if (!result) return std::nullopt;
  return std::move(result).value();
}

}  // namespace

std::optional<os::Data> aesEncryptWithKeyString(const std::optional<os::Data>& input,
                                                std::string_view key) {
  return run(os::crypto::Operation::Encrypt, input, key);
}

std::optional<os::Data> aesDecryptWithKeyString(const std::optional<os::Data>& input,
                                                std::string_view key) {
  return run(os::crypto::Operation::Decrypt, input, key);
}
