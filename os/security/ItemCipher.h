// os::security::ItemCipher: seals the value data of keychain items with
// AES-256-GCM (mbed TLS), so the data never lies in clear in the store.
//
// Sealed form: nonce (12 fresh random bytes per seal) | ciphertext (as long
// as the data) | tag (16 bytes). The associated data binds a sealed value to
// its item (the keychain passes the item's identity), so a value moved to
// another item, cut short or changed in any bit fails to open.
//
// Thread-safe: every call uses a context of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/base/Data.h"

namespace os::security {

class ItemCipher {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kNonceSize = 12;
  static constexpr std::size_t kTagSize = 16;

  explicit ItemCipher(const std::array<std::uint8_t, kKeySize>& key) : key_(key) {}

  // The sealed form of `plain`; nullopt only when the cipher itself fails.
  std::optional<os::Data> seal(const os::Data& plain, const os::Data& associated) const;

  // The data of a sealed value; nullopt when it does not authenticate with
  // this key and associated data (or is too short to be a sealed value).
  std::optional<os::Data> open(const os::Data& sealed, const os::Data& associated) const;

 private:
  std::array<std::uint8_t, kKeySize> key_;
};

}  // namespace os::security
