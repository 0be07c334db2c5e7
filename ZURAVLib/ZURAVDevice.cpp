/*
 * Answers the device identifier and passes it on to AidManager for the application-scoped ids. A
 * call to zurav first sets up the stores, then makes the once-per-process check, and then asks
 * ZURAVShareUDID for the answer to return. The check's flag and mutex are shared by the whole
 * process. The keychain prefix lookup is separate from this path.
 */
#include "ZURAVLib/ZURAVDevice.h"

#include <mutex>

#include "ZURAVLib/AidManager.h"
#include "ZURAVLib/ZURAVMain.h"
#include "ZURAVLib/ZURAVShareUDID.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/security/SecItem.h"

namespace {

// 18 bytes make six groups of three, and each group gives four characters: 24, with no padding.
constexpr std::size_t kIdentifierTextLength = 24;

struct FirstCall {
  std::mutex mutex;
  bool checked = false;
};

// The state is never destroyed, so a thread still running at process exit can lock it.
FirstCall& firstCall() {
  static os::NoDestructor<FirstCall> state;
  return *state;
}

bool isWellFormed(const std::optional<std::string>& value) {
  if (!value || value->size() != kIdentifierTextLength) return false;
  auto decoded = os::crypto::base64Decode(*value);
  return decoded && !decoded->empty();
}

// Once per process: an answer that is no identifier text is thrown away.
void checkFirstAnswer() {
  FirstCall& state = firstCall();
  // Held through lookup and reset, so threads racing the first call wait here and then read the
  // replaced identifier, not the rejected one.
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.checked) return;
  state.checked = true;
  // A missing value counts as badly formed too, so it also leads to a reset and a second lookup.
  if (!isWellFormed(ZURAVShareUDID::value())) {
    ZURAVShareUDID::reset();
    (void)ZURAVShareUDID::value();
  }
}

}  // namespace

std::string ZURAVDevice::zurav() {
  {
    // A temporary store is enough: it is there for what testInit opens or creates, and it is gone
    // before the check begins.
    ZURAVMain store;
    store.testInit();
  }
  checkFirstAnswer();
  os::ErrorPtr error;
  auto value = ZURAVShareUDID::valueWithError(&error);
  if (value) return *value;
  if (error && error->code() == ZURAVShareUDID::kErrorNoIdentifier) return kFailed;
  return kNoValue;
}

std::optional<std::string> ZURAVDevice::bundleSeedID() {
  using namespace os::security;
  const os::Value query = os::Value::dict({{kSecClass, kSecClassGenericPassword},
                                           {kSecAttrAccount, "bundleSeedID"},
                                           {kSecAttrService, ""},
                                           {kSecReturnAttributes, true}});
  os::Value attributes;
  OSStatus status = SecItemCopyMatching(query, &attributes);
  // Adding an item makes the keychain assign the default access group, and the query's request for
  // attributes hands that group back. Later calls find the item.
  if (status == errSecItemNotFound) status = SecItemAdd(query, &attributes);
  if (status != errSecSuccess) return std::nullopt;
  const os::Value group = attributes[kSecAttrAccessGroup];
  if (!group.isString()) return std::nullopt;
  // "ABCDE12345.com.example" gives "ABCDE12345"; a group without a dot is returned whole.
  return group.str().substr(0, group.str().find('.'));
}

std::string ZURAVDevice::aid(const std::string& appName, const std::string& token) {
  return AidManager::instance().value(appName, token, zurav());
}

void ZURAVDevice::aidAsync(const std::string& appName, const std::string& token,
                           const AidProtocolDelegatePtr& delegate) {
  AidManager::instance().requestAid(appName, token, zurav(), delegate);
}

void ZURAVDevice::resetProcessStateForTesting() {
  {
    // Released before the two caches are reset, so this mutex is not held while their own locks
    // are taken.
    std::lock_guard<std::mutex> lock(firstCall().mutex);
    firstCall().checked = false;
  }
  ZURAVShareUDID::resetCacheForTesting();
  ZURAVMain::resetCacheForTesting();
}
