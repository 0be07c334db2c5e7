// APaySecurity: the request envelope of every gateway request (see
// APSecurityRoutines.h for its layout) and the gateway's RSA public key: the
// keychain item "public_key" when the gateway sent one, else the key built
// into the SDK.
//
// Each encryption reads the key text for itself, so encryptions may run on
// any threads at the same time.
#pragma once

#include <optional>
#include <string>

#include "os/base/Data.h"
#include "paysdk/APTaskInfoData.h"

// The built-in gateway key: Base64 of the DER SubjectPublicKeyInfo of a
// 1024-bit RSA key (216 characters).
extern const char* const kAPayBuiltInPublicKey;

class APaySecurity {
 public:
  static APaySecurity& sharedSecurity();

  // The envelope of the data under the info's request key; nil when it
  // cannot be made (a key that does not parse, a key text of 1024 bytes or
  // more, a ciphertext of 100000 bytes or more).
  std::optional<os::Data> encryptData(const os::Data& data, const APTaskInfoData& info) const;
  // The triple-DES decryption under the info's request key (padding
  // removed); nil when it fails.
  std::optional<os::Data> decryptData(const os::Data& data, const APTaskInfoData& info) const;

  // The keychain's "public_key" text, else the built-in key.
  std::string publicKey() const;
  // Stores the text as the keychain item "public_key" when the envelope can
  // use it (isUsableGatewayPublicKey); nil, and a text that is no such key,
  // leave the stored key as it is.
  void savePublicKey(const std::optional<std::string>& key);
};
