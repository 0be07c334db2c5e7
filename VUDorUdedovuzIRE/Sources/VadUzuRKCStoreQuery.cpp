/*
 * Turns the fields of a query object into dictionaries for the SecItem calls and their status into
 * a result. query() builds the part that selects the item, and each operation adds what it needs
 * to a copy of that. fetch() stores what it finds in passwordData, from where password() reads it
 * as text; the other operations leave the object as it is. A failing status goes through report()
 * to errorWithCode(), which finds its text by way of errorKey().
 */
#include "VUDorUdedovuzIRE/Sources/VadUzuRKCStoreQuery.h"

#include "os/foundation/Bundle.h"
#include "os/security/SecItem.h"

using namespace os::security;

namespace {

void report(os::ErrorPtr* error, std::int64_t status) {
  if (error) *error = VadUzuRKCStoreQuery::errorWithCode(status);
}

}  // namespace

std::optional<std::string> VadUzuRKCStoreQuery::password() const {
  if (!passwordData || passwordData->empty()) return std::nullopt;
  return os::stringFromData(*passwordData);
}

void VadUzuRKCStoreQuery::setPassword(const std::optional<std::string>& text) {
  // Empty text gives present but empty data, which save() accepts, while absent text clears the
  // data and makes save() refuse.
  if (text)
    passwordData = os::dataFromString(*text);
  else
    passwordData.reset();
}

// Only the fields that are set narrow the match. The label is left out, so saving under a new
// label still finds the same item.
os::Value VadUzuRKCStoreQuery::query() const {
  os::MutableDict q;
  q.set(kSecClass, kSecClassGenericPassword);
  if (service) q.set(kSecAttrService, *service);
  if (account) q.set(kSecAttrAccount, *account);
  if (accessGroup) q.set(kSecAttrAccessGroup, *accessGroup);
  return q.value();
}

bool VadUzuRKCStoreQuery::save(os::ErrorPtr* error) const {
  if (!service || !account || !passwordData) {
    report(error, kBadArguments);
    return false;
  }
  os::MutableDict changes;
  changes.set(kSecValueData, os::Value(*passwordData));
  if (label) changes.set(kSecAttrLabel, *label);
  changes.set(kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly);
  // The update is tried first and an add follows only when no item matched; other failures go
  // straight to the report. Deleting and adding instead would leave a moment with no item.
  OSStatus status = SecItemUpdate(query(), changes.value());
  if (status == errSecItemNotFound) {
    // A new item needs the class, service and account as well as the data, or later queries with
    // those fields would not find it.
    os::MutableDict attributes = os::MutableDict::from(query().mutableCopy());
    for (const auto& [key, value] : changes.value().entries()) attributes.set(key, value);
    status = SecItemAdd(attributes.value());
  }
  if (status != errSecSuccess) report(error, status);
  return status == errSecSuccess;
}

bool VadUzuRKCStoreQuery::deleteItem(os::ErrorPtr* error) const {
  if (!service || !account) {
    report(error, kBadArguments);
    return false;
  }
  const OSStatus status = SecItemDelete(query());
  // A missing item is a failure here like any other status but success, so deleting twice does not
  // give true both times.
  if (status != errSecSuccess) report(error, status);
  return status == errSecSuccess;
}

bool VadUzuRKCStoreQuery::fetch(os::ErrorPtr* error) {
  if (!service || !account) {
    report(error, kBadArguments);
    return false;
  }
  os::MutableDict q = os::MutableDict::from(query().mutableCopy());
  q.set(kSecReturnData, true);
  q.set(kSecMatchLimit, kSecMatchLimitOne);
  os::Value result;
  const OSStatus status = SecItemCopyMatching(q.value(), &result);
  // Old data is cleared in both cases, so password() can't return a value from an earlier fetch.
  // Success without data still counts as fetched and gives true. The argument check above returns
  // earlier and leaves passwordData alone.
  if (status != errSecSuccess || !result.isData()) {
    passwordData.reset();
    if (status != errSecSuccess) {
      report(error, status);
      return false;
    }
    return true;
  }
  passwordData = result.data();
  return true;
}

// Asks for attributes and not for the data, so the result holds no passwords. No field is
// required: each one left unset widens the match.
os::Value VadUzuRKCStoreQuery::fetchAll(os::ErrorPtr* error) const {
  os::MutableDict q = os::MutableDict::from(query().mutableCopy());
  q.set(kSecReturnAttributes, true);
  q.set(kSecMatchLimit, kSecMatchLimitAll);
  os::Value result;
  const OSStatus status = SecItemCopyMatching(q.value(), &result);
  if (status != errSecSuccess) {
    report(error, status);
    return os::Value();
  }
  return result;
}

const char* VadUzuRKCStoreQuery::errorKey(std::int64_t status) {
  switch (status) {
    case -26275:
      return "errSecDecode";
    case -25308:
      return "errSecInteractionNotAllowed";
    case -25300:
      return "errSecItemNotFound";
    case -25299:
      return "errSecDuplicateItem";
    case -25293:
      return "errSecAuthFailed";
    case -25291:
      return "errSecNotAvailable";
    case -1001:
      return "KCStoreErrorBadArguments";
    case -108:
      return "errSecAllocate";
    case -50:
      return "errSecParam";
    case -4:
      return "errSecUnimplemented";
    // Other statuses share one key, but the error still carries the exact number as its code.
    default:
      return "errSecDefault";
  }
}

os::ErrorPtr VadUzuRKCStoreQuery::errorWithCode(std::int64_t status) {
  if (status == 0) return nullptr;
  const char* key = errorKey(status);
  // The key stands in as the description when there is no main bundle.
  std::string description = key;
  if (auto bundle = os::foundation::Bundle::mainBundle())
    description = bundle->localizedStringForKey(key, key, "KCStore");
  return os::Error::withDescription(kErrorDomain, status, description);
}
