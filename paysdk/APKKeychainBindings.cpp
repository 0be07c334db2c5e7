/*
 * Maps plain keys to key paths and hands each read and write to the one shared controller, which
 * owns this object along with the value buffer and does the keychain work. The class holds no
 * state of its own. The String methods forward to their Object counterparts, and removal is a set
 * without a value, so a change in the Object methods reaches them too.
 */
#include "paysdk/APKKeychainBindings.h"

#include "os/security/SecItem.h"
#include "paysdk/APKKeychainBindingsController.h"

namespace {
// The controller ignores paths without this prefix, so "tid" has to travel as "values.tid".
std::string keyPath(const std::string& key) { return "values." + key; }
APKKeychainBindingsController& controller() {
  return APKKeychainBindingsController::sharedKeychainBindingsController();
}
}  // namespace

APKKeychainBindings& APKKeychainBindings::sharedKeychainBindings() {
  return controller().keychainBindings();
}

std::optional<std::string> APKKeychainBindings::objectForKey(const std::string& key) const {
  os::Value value = controller().valueForKeyPath(keyPath(key));
  if (!value.isString()) return std::nullopt;
  return value.str();
}

std::optional<std::string> APKKeychainBindings::stringForKey(const std::string& key) const {
  return objectForKey(key);
}

void APKKeychainBindings::setObject(const std::optional<std::string>& value,
                                    const std::string& key) {
  controller().setValue(value, keyPath(key));
}

void APKKeychainBindings::setString(const std::optional<std::string>& value,
                                    const std::string& key) {
  setObject(value, key);
}

void APKKeychainBindings::setObject_accessibleAttribute(const std::optional<std::string>& value,
                                                        const std::string& key,
                                                        const std::string& attribute) {
  controller().setValue_accessibleAttribute(value, keyPath(key), attribute);
}

void APKKeychainBindings::setString_accessibleAttribute(const std::optional<std::string>& value,
                                                        const std::string& key,
                                                        const std::string& attribute) {
  setObject_accessibleAttribute(value, key, attribute);
}

void APKKeychainBindings::removeObjectForKey(const std::string& key) {
  // The nullopt also drops the buffer entry; if that stayed, later reads would still answer the
  // old text.
  setObject(std::nullopt, key);
}
