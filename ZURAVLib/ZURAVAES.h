// ZURAVAES: the packer's cipher: AES-128 in ECB mode with PKCS#7 padding,
// no initialisation vector. The key bytes are the first 16 bytes of the key
// text (zero-filled when it is shorter), the way a copy of the text into a
// zero-filled key buffer gives them.
#pragma once

#include <optional>
#include <string_view>

#include "os/base/Data.h"

class ZURAVAES {
 public:
  // nullopt when the cipher fails (a decryption with wrong padding).
  static std::optional<os::Data> AES256EncryptWithKey(const os::Data& data, std::string_view key);
  static std::optional<os::Data> AES256DecryptWithKey(const os::Data& data, std::string_view key);
};
