/*
 * Turns an identifier into its stored, encrypted form and back. Packing puts the device model's
 * hash in front of the identifier; unpacking decrypts, checks length and hash, and strips the hash
 * again. Both use the key text built once by the constructor, so one object can serve any number
 * of calls.
 */
#include "ZURAVLib/ZURAVHelper.h"

#include "ZURAVLib/ZURAVAES.h"
#include "ZURAVLib/ZURAVBaseUtils.h"
#include "ZURAVLib/ZURAVIntUtils.h"
#include "ZURAVLib/ZURAVStringUtils.h"
#include "ZURAVLib/ZURAVTypeConvert.h"

namespace {

// The library's key string (256 ASCII letters and digits).
constexpr const char* kKeyString =
    "sq5opXV4ZBiSgwxewStXxecJv4cKtKyZbxLjdb9wrBabQhezdsn5lIpMe4Z7uaHAGxWA3gSzoxfhO4Cr5eYiQB1v"
    "CI0qPBYDk0cjrqBjrcvqaynnXD8w0yJiba3XYl5Ge8jWYW61iBOiZSyEPqMm4nPsdsJSyCskr9UrwysMV3zVLH70"
    "kTyRhpe4CSHLc928dbGhtpEuPfJ2M02HlMgnHigUw2tAl8hYw5E8LZUrFmO5K0UJAIo65sATCBUvr4ZJ";

constexpr std::size_t kIdentifierLength = 18;
// 4 bytes of model hash and the 18 of the identifier.
constexpr std::size_t kPlainLength = 22;

}  // namespace

// The cipher takes the first 16 characters of this text, and those encode the first 12 characters
// of the key string. A change to either makes records already stored unreadable.
ZURAVHelper::ZURAVHelper()
    : mAESKey_(ZURAVTypeConvert::NSData2Base64(os::dataFromString(kKeyString)).value_or("")) {}

std::int32_t ZURAVHelper::modelHash() {
  auto model = ZURAVBaseUtils::platform();
  return model ? ZURAVStringUtils::hashCode(*model) : 0;
}

std::optional<os::Data> ZURAVHelper::pack(const os::Data& identifier) const {
  os::Data plain = ZURAVIntUtils::bytes(static_cast<std::uint32_t>(modelHash()));
  plain.insert(plain.end(), identifier.begin(), identifier.end());
  return ZURAVAES::AES256EncryptWithKey(plain, mAESKey_);
}

std::optional<os::Data> ZURAVHelper::dePack(const os::Data& packed) const {
  auto plain = ZURAVAES::AES256DecryptWithKey(packed, mAESKey_);
  // The size must be checked before the ranges below are formed. It also rejects data whose
  // padding happened to fit after a decryption with another key.
  if (!plain || plain->size() != kPlainLength) return std::nullopt;
  if (auto model = ZURAVBaseUtils::platform()) {
    const os::Data stored(plain->begin(), plain->begin() + 4);
    // Four zero bytes are what pack writes when the model could not be read.
    const os::Data zero(4, 0);
    const os::Data mine =
        ZURAVIntUtils::bytes(static_cast<std::uint32_t>(ZURAVStringUtils::hashCode(*model)));
    if (stored != zero && stored != mine) return std::nullopt;
  }
  return os::Data(plain->begin() + 4, plain->begin() + 4 + kIdentifierLength);
}
