/*
 * Reads the device model and makes Base64 texts from random bytes or from an HMAC. Each function
 * stands alone and keeps no state.
 */
#include "ZURAVLib/ZURAVBaseUtils.h"

#include <cstdint>
#include <cstring>

#include "ZURAVLib/ZURAVTypeConvert.h"
#include "os/crypto/Digest.h"
#include "os/crypto/Random.h"
#include "os/device/SystemInfo.h"

std::optional<std::string> ZURAVBaseUtils::platform() {
  return os::device::SystemInfo::sysctlString("hw.machine");
}

std::string ZURAVBaseUtils::uniqueID() {
  os::Data bytes;
  for (int i = 0; i < 4; ++i) {
    // The remainder turns 0xFFFFFFFF into 0 and leaves every other number unchanged.
    const std::uint32_t r = os::crypto::random32() % 0xFFFFFFFFu;
    std::uint8_t native[sizeof r];
    std::memcpy(native, &r, sizeof r);
    bytes.insert(bytes.end(), native, native + sizeof r);
  }
  return ZURAVTypeConvert::NSData2Base64(bytes).value_or("");
}

std::string ZURAVBaseUtils::hmacBase64Value(const os::Data& data, std::string_view key) {
  // Cuts the key where a C string would end; a key without a zero byte is used whole.
  const std::size_t end = key.find('\0');
  if (end != std::string_view::npos) key = key.substr(0, end);
  return ZURAVTypeConvert::NSData2Base64(os::crypto::hmacSHA1(key, data)).value_or("");
}
