// ZURAVHelper: the packer of the identifier store. A packed zurav is the
// 18-byte identifier prefixed with the model hash (the string hash of the
// device model, big-endian; 0 when the model cannot be read), encrypted with
// ZURAVAES under the library's key text: 22 plain bytes, 32 packed.
//
// Unpacking refuses what does not decrypt to exactly 22 bytes and, when the
// model can be read, a model hash that is neither 0 nor this device's: a
// packed zurav made on another model is refused, one with hash 0 is taken
// on every device.
#pragma once

#include <optional>
#include <string>

#include "os/base/Data.h"

class ZURAVHelper {
 public:
  // Builds the key text: the Base64 text (64-character lines) of the
  // library's 256-character key string.
  ZURAVHelper();

  std::optional<os::Data> pack(const os::Data& identifier) const;
  std::optional<os::Data> dePack(const os::Data& packed) const;

  // The model hash of this device (0 when the model cannot be read).
  static std::int32_t modelHash();
  const std::string& mAESKey() const { return mAESKey_; }

 private:
  std::string mAESKey_;
};
