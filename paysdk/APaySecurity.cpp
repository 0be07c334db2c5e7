/*
 * Seals request data into an envelope, opens replies with the same request key, and picks the RSA
 * public key for the sealing. encryptData() asks publicKey() for the key text on every call, so a
 * key stored by savePublicKey() is used from the next envelope on. The object has no fields of its
 * own; the stored key lives in the shared keychain bindings. Both directions call their byte
 * routine twice, first for the size and then for the bytes.
 */
#include "paysdk/APaySecurity.h"

#include <vector>

#include "os/base/Log.h"
#include "paysdk/APKKeychainBindings.h"
#include "paysdk/APSecurityRoutines.h"

namespace {
constexpr const char* kPublicKeyAccount = "public_key";
}  // namespace

const char* const kAPayBuiltInPublicKey =
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCdX/AuANf5aaaihdLOo5rQGTWAMiAIdcGdfive0CoIAtDNWrQ+"
    "lmNQqsp1X2WjBif9lW8/robVLX/gc7O6DH3Yb+fyW6YQz5XdFdwai4P1jdpUrI1qbWyhOFx0YRyEnaEGUpdELM3N"
    "JykrtYMdMiqdCBV8RI6BWjhd8CW9TjiyVwIDAQAB";

APaySecurity& APaySecurity::sharedSecurity() {
  static APaySecurity security;
  return security;
}

std::optional<os::Data> APaySecurity::encryptData(const os::Data& data,
                                                  const APTaskInfoData& info) const {
  const std::string key = publicKey();
  if (key.size() >= kAPMaxPublicKeyTextLength) return std::nullopt;
  const char* requestKey = reinterpret_cast<const char*>(info.bytes.data());
  std::size_t capacity = 0;
  // Without a buffer the call only reports the room needed: 20 bytes of data need 5 + 128 + 5 + 24
  // = 162.
  encryptEnvelope(nullptr, &capacity, data.data(), data.size(), requestKey, key.c_str());
  std::vector<std::uint8_t> buffer(capacity, 0);
  int length =
      encryptEnvelope(buffer.data(), &capacity, data.data(), data.size(), requestKey, key.c_str());
  if (length < 1) return std::nullopt;
  return os::Data(buffer.begin(), buffer.begin() + length);
}

std::optional<os::Data> APaySecurity::decryptData(const os::Data& data,
                                                  const APTaskInfoData& info) const {
  const char* requestKey = reinterpret_cast<const char*>(info.bytes.data());
  std::size_t capacity = 0;
  tripleDesDecrypt(nullptr, &capacity, data.data(), data.size(), requestKey);
  std::vector<std::uint8_t> buffer(capacity, 0);
  // capacity goes in as the buffer's room and comes back as the length without padding, so the
  // copy below must use it and not buffer.size().
  if (tripleDesDecrypt(buffer.data(), &capacity, data.data(), data.size(), requestKey) !=
      kAPSecuritySuccess) {
    return std::nullopt;
  }
  return os::Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(capacity));
}

std::string APaySecurity::publicKey() const {
  auto stored = APKKeychainBindings::sharedKeychainBindings().objectForKey(kPublicKeyAccount);
  // An empty stored text counts as no key.
  if (stored && !stored->empty()) return *stored;
  return kAPayBuiltInPublicKey;
}

void APaySecurity::savePublicKey(const std::optional<std::string>& key) {
  if (!key) return;
  // A key that cannot seal an envelope would break every later request, and
  // the keychain keeps it across restarts: the stored key stays instead.
  if (!isUsableGatewayPublicKey(key->c_str())) {
    os::log("APaySecurity: the gateway's public key is no usable RSA key; the stored key stays");
    return;
  }
  APKKeychainBindings::sharedKeychainBindings().setObject(key, kPublicKeyAccount);
}
