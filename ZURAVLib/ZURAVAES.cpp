/*
 * Runs AES over a whole buffer in one call, with one helper serving both directions so that mode,
 * padding and key handling cannot differ between them.
 */
#include "ZURAVLib/ZURAVAES.h"

#include "os/crypto/Cipher.h"

namespace {

constexpr std::size_t kKeyLength = 16;  // AES-128

std::optional<os::Data> run(os::crypto::Operation operation, const os::Data& data,
                            std::string_view key) {
  // The empty view stands in the place of the initialisation vector, which ECB does not use.
  auto result =
      os::crypto::crypt(operation, os::crypto::Algorithm::AES,
                        os::crypto::kOptionPKCS7Padding | os::crypto::kOptionECBMode,
                        os::crypto::keyFromString(key, kKeyLength), os::crypto::ByteView(), data);
  return std::move(result).optional();
}

}  // namespace

// Padding adds 1 to 16 bytes: 22 plain bytes become 32, and 16 become 32 too.
std::optional<os::Data> ZURAVAES::AES256EncryptWithKey(const os::Data& data, std::string_view key) {
  return run(os::crypto::Operation::Encrypt, data, key);
}

std::optional<os::Data> ZURAVAES::AES256DecryptWithKey(const os::Data& data, std::string_view key) {
  return run(os::crypto::Operation::Decrypt, data, key);
}
