// APKKeychainBindings: the payment SDK's keychain store of texts by key
// ("public_key", "tid", "udid", "vimei", "vimsi"), a dictionary-like front on
// APKKeychainBindingsController's "values.<key>" paths. Keychain errors are
// not reported: a failed write leaves the value in the controller's buffer
// for the rest of the process, a failed read answers the buffer's entry.
// Threads: any.
#pragma once

#include <optional>
#include <string>

class APKKeychainBindings {
 public:
  static APKKeychainBindings& sharedKeychainBindings();

  // The text stored under the key, or nil.
  std::optional<std::string> objectForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;

  // Stores the text (kSecAttrAccessibleWhenUnlockedThisDeviceOnly, or the
  // given accessibility); nil deletes the item. Nothing is written when the
  // item already holds the same text.
  void setObject(const std::optional<std::string>& value, const std::string& key);
  void setString(const std::optional<std::string>& value, const std::string& key);
  void setObject_accessibleAttribute(const std::optional<std::string>& value,
                                     const std::string& key, const std::string& attribute);
  void setString_accessibleAttribute(const std::optional<std::string>& value,
                                     const std::string& key, const std::string& attribute);
  void removeObjectForKey(const std::string& key);
};
