// ZURAVKeychainStore: the keychain wrapper of a settings store: one generic
// password item found by its generic attribute (the store identifier).
//
// `keychainItemData` holds the item's attributes with its value data as
// text; `genericPasswordQuery` is the lookup (class, generic attribute,
// access group when given, one match, attributes returned). Nothing is
// written when the wrapper is made: a missing item is described in memory
// (account, label, description and value data ""), and the first setObject
// that changes something writes it. No lock: its owner serialises it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Value.h"

class ZURAVKeychainStore {
 public:
  // initWithIdentifier:accessGroup:.
  ZURAVKeychainStore(const std::string& identifier, const std::optional<std::string>& accessGroup);

  os::Value objectForKey(std::string_view key) const;
  // Ignored for nil and for the value already held; otherwise stored and
  // written to the keychain at once.
  void setObject(const os::Value& value, std::string_view key);
  // Deletes the item the data describe, then describes an empty item again.
  void resetKeychainItem();
  // Updates the item found by the query, or adds it when there is none.
  void writeToKeychain();

  // The item data as SecItem attributes (value data as UTF-8 bytes).
  os::Value dictionaryToSecItemFormat(const os::Value& itemData) const;
  // Returned attributes with the item's value data read as text.
  os::Value secItemFormatToDictionary(const os::Value& attributes) const;

  os::Value keychainItemData() const { return keychainItemData_.value(); }
  const os::Value& genericPasswordQuery() const { return genericPasswordQuery_; }

 private:
  // The query naming the described item exactly (class, generic attribute,
  // account, service, access group).
  os::Value identityQuery(const os::Value& attributes) const;

  os::Value genericPasswordQuery_;
  os::MutableDict keychainItemData_;
};
