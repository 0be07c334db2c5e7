/*
 * Keeps texts in the keychain and mirrors them in a buffer that answers when the keychain does
 * not. A path is first reduced to its key; a read then asks the keychain, refreshes the buffer and
 * answers from it, while an assignment compares with the stored text, writes on a difference and
 * updates the buffer whatever the write returned. stringForKey and the storeString methods work on
 * the keychain alone and leave the buffer untouched. bufferMutex_ is not recursive, so code
 * holding it must not call values().
 */
#include "paysdk/APKKeychainBindingsController.h"

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/foundation/Bundle.h"
#include "os/security/SecItem.h"
#include "paysdk/APKKeychainBindings.h"

namespace {

constexpr std::string_view kValuesPrefix = "values.";

// The key of a "values.<key>" path; nullopt for any other path.
std::optional<std::string> keyOfPath(const std::string& path) {
  if (!os::hasPrefix(path, kValuesPrefix)) return std::nullopt;
  return path.substr(kValuesPrefix.size());
}

}  // namespace

APKKeychainBindingsController::APKKeychainBindingsController() = default;

APKKeychainBindingsController& APKKeychainBindingsController::sharedKeychainBindingsController() {
  // Touched by objects that outlive main(); never destroyed.
  static os::NoDestructor<APKKeychainBindingsController> controller;
  return *controller;
}

APKKeychainBindings& APKKeychainBindingsController::keychainBindings() {
  static std::once_flag once;
  // The flag belongs to the function and not to an instance, so this relies on the shared
  // controller being the only one.
  std::call_once(once, [this] { bindings_ = std::make_unique<APKKeychainBindings>(); });
  return *bindings_;
}

os::Value APKKeychainBindingsController::values() const {
  std::lock_guard lock(bufferMutex_);
  os::MutableDict dict;
  for (const auto& [key, value] : buffer_) dict.set(key, os::Value(value));
  return dict.value();
}

std::string APKKeychainBindingsController::serviceName() const {
  return os::foundation::Bundle::mainBundle()->bundleIdentifier();
}

os::Value APKKeychainBindingsController::baseQuery(const std::string& key) const {
  using namespace os::security;
  os::MutableDict query;
  query.set(kSecClass, os::Value(kSecClassGenericPassword));
  query.set(kSecAttrAccount, os::Value(key));
  std::string service = serviceName();
  if (!service.empty()) query.set(kSecAttrService, os::Value(service));
  return query.value();
}

std::optional<std::string> APKKeychainBindingsController::stringForKey(
    const std::string& key) const {
  using namespace os::security;
  os::MutableDict query = os::MutableDict::from(baseQuery(key));
  query.set(kSecReturnData, os::Value(true));
  os::Value result;
  // Every status but success gives nullopt, so a caller cannot tell a missing item from one that
  // could not be read.
  if (SecItemCopyMatching(query.value(), &result) != errSecSuccess || !result.isData()) {
    return std::nullopt;
  }
  const os::Data& data = result.data();
  return std::string(data.begin(), data.end());
}

bool APKKeychainBindingsController::storeString(const std::optional<std::string>& text,
                                                const std::string& key) {
  return storeString_accessibleAttribute(text, key, os::security::kSecAttrAccessibleWhenUnlocked);
}

bool APKKeychainBindingsController::storeString_accessibleAttribute(
    const std::optional<std::string>& text, const std::string& key, const std::string& attribute) {
  using namespace os::security;
  // Counts attempts before their outcome is known, so failed writes and deletes that find no item
  // count too.
  ++writes_;
  os::Value query = baseQuery(key);
  if (!text) return SecItemDelete(query) == errSecSuccess;
  os::Value data(os::Data(text->begin(), text->end()));
  // An existing item needs SecItemUpdate, because SecItemAdd refuses a duplicate. The query picks
  // the item and the changes hold only the fields to overwrite.
  if (stringForKey(key)) {
    os::Value changes =
        os::Value::dict({{kSecAttrAccessible, os::Value(attribute)}, {kSecValueData, data}});
    return SecItemUpdate(query, changes) == errSecSuccess;
  }
  os::MutableDict attributes = os::MutableDict::from(query);
  attributes.set(kSecValueData, data);
  attributes.set(kSecAttrAccessible, os::Value(attribute));
  return SecItemAdd(attributes.value()) == errSecSuccess;
}

os::Value APKKeychainBindingsController::valueForKeyPath(const std::string& path) {
  // Must come before the lock below, since values() takes the same mutex.
  if (path == "values") return values();
  std::optional<std::string> key = keyOfPath(path);
  if (!key) return os::Value();
  std::optional<std::string> stored = stringForKey(*key);
  std::lock_guard lock(bufferMutex_);
  if (stored) buffer_[*key] = *stored;
  auto it = buffer_.find(*key);
  return it == buffer_.end() ? os::Value() : os::Value(it->second);
}

void APKKeychainBindingsController::setValue(const std::optional<std::string>& value,
                                             const std::string& path) {
  setValue_accessibleAttribute(value, path,
                               os::security::kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
}

void APKKeychainBindingsController::setValue_accessibleAttribute(
    const std::optional<std::string>& value, const std::string& path,
    const std::string& attribute) {
  std::optional<std::string> key = keyOfPath(path);
  if (!key) return;
  std::optional<std::string> stored = stringForKey(*key);
  std::lock_guard lock(bufferMutex_);
  // With "T-1" stored, setting "T-1" again writes nothing, even if the attribute differs; "T-2"
  // does write. The !stored test matters for nil over nil: the two would compare equal, yet the
  // delete is still attempted, as stringForKey also gives nullopt for an item it could not read.
  if (!stored || stored != value) storeString_accessibleAttribute(value, *key, attribute);
  if (value) {
    buffer_[*key] = *value;
  } else {
    buffer_.erase(*key);
  }
}

void APKKeychainBindingsController::resetForTesting() {
  // Keychain items and the write count stay as they are.
  std::lock_guard lock(bufferMutex_);
  buffer_.clear();
}
