/*
 * Mirrors one keychain item in a dictionary and writes it back when a value changes. The
 * constructor loads the item or describes an empty one; reads then come from memory alone, while
 * setObject changes memory first and the keychain next. Value data is text in memory and bytes in
 * the keychain, and two conversion methods translate between the forms. Updates and deletions name
 * the item through identityQuery, not through the lookup query.
 */
#include "ZURAVLib/ZURAVKeychainStore.h"

#include "os/security/SecItem.h"

using namespace os::security;

ZURAVKeychainStore::ZURAVKeychainStore(const std::string& identifier,
                                       const std::optional<std::string>& accessGroup) {
  os::MutableDict query;
  query.set(kSecClass, os::Value(kSecClassGenericPassword));
  query.set(kSecAttrGeneric, os::Value(identifier));
  if (accessGroup) query.set(kSecAttrAccessGroup, os::Value(*accessGroup));
  query.set(kSecMatchLimit, os::Value(kSecMatchLimitOne));
  query.set(kSecReturnAttributes, os::Value(true));
  genericPasswordQuery_ = query.value().copy();

  os::Value attributes;
  if (SecItemCopyMatching(genericPasswordQuery_, &attributes) == errSecSuccess &&
      attributes.isDict()) {
    // The lookup returns attributes without the value data, so the conversion fetches that with a
    // second query.
    keychainItemData_ = os::MutableDict::from(secItemFormatToDictionary(attributes).mutableCopy());
  } else {
    // The dictionary is still empty here, so nothing is deleted and just the blank fields are
    // filled in. The generic attribute and the group have to follow, because this path does not
    // set them.
    resetKeychainItem();
    keychainItemData_.set(kSecAttrGeneric, os::Value(identifier));
    if (accessGroup) keychainItemData_.set(kSecAttrAccessGroup, os::Value(*accessGroup));
  }
}

os::Value ZURAVKeychainStore::objectForKey(std::string_view key) const {
  return keychainItemData_.get(key);
}

void ZURAVKeychainStore::setObject(const os::Value& value, std::string_view key) {
  if (value.isNil()) return;
  // Comparing first avoids a keychain write for a value that is already held.
  if (keychainItemData_.get(key) == value) return;
  keychainItemData_.set(std::string(key), value);
  writeToKeychain();
}

// Carries neither a match limit nor return flags, so it can serve deletion and update as it is; a
// caller that wants data adds the flag itself.
os::Value ZURAVKeychainStore::identityQuery(const os::Value& attributes) const {
  os::MutableDict query;
  query.set(kSecClass, os::Value(kSecClassGenericPassword));
  for (const char* key : {kSecAttrGeneric, kSecAttrAccount, kSecAttrService, kSecAttrAccessGroup}) {
    os::Value v = attributes[key];
    // An absent attribute is left out, so it does not narrow the match.
    if (!v.isNil()) query.set(key, v);
  }
  return query.value().copy();
}

void ZURAVKeychainStore::resetKeychainItem() {
  if (keychainItemData_.count() > 0) {
    SecItemDelete(identityQuery(keychainItemData_.value()));
    // Describe the item afresh: what it held (its service value among it)
    // went with it.
    const os::Value generic = keychainItemData_.get(kSecAttrGeneric);
    const os::Value group = keychainItemData_.get(kSecAttrAccessGroup);
    keychainItemData_.removeAll();
    keychainItemData_.set(kSecAttrGeneric, generic);
    keychainItemData_.set(kSecAttrAccessGroup, group);
  }
  keychainItemData_.set(kSecAttrAccount, os::Value(""));
  keychainItemData_.set(kSecAttrLabel, os::Value(""));
  keychainItemData_.set(kSecAttrDescription, os::Value(""));
  keychainItemData_.set(kSecValueData, os::Value(""));
}

os::Value ZURAVKeychainStore::dictionaryToSecItemFormat(const os::Value& itemData) const {
  os::MutableDict out = os::MutableDict::from(itemData.mutableCopy());
  out.set(kSecClass, os::Value(kSecClassGenericPassword));
  const os::Value text = itemData[kSecValueData];
  // Value data that is not text is written as empty bytes.
  out.set(kSecValueData, os::Value(os::dataFromString(text.isString() ? text.str() : "")));
  return out.value().copy();
}

os::Value ZURAVKeychainStore::secItemFormatToDictionary(const os::Value& attributes) const {
  os::MutableDict out = os::MutableDict::from(attributes.mutableCopy());
  os::MutableDict lookup = os::MutableDict::from(identityQuery(attributes).mutableCopy());
  // Asks for data alone, so the result is the bytes themselves and not a dictionary.
  lookup.set(kSecReturnData, os::Value(true));
  os::Value data;
  if (SecItemCopyMatching(lookup.value(), &data) == errSecSuccess && data.isData()) {
    out.set(kSecValueData, os::Value(os::stringFromData(data.data())));
  }
  return out.value().copy();
}

void ZURAVKeychainStore::writeToKeychain() {
  os::Value found;
  // Looks again at each write, since the item may have been added or deleted since the constructor
  // ran.
  if (SecItemCopyMatching(genericPasswordQuery_, &found) == errSecSuccess && found.isDict()) {
    os::MutableDict changes =
        os::MutableDict::from(dictionaryToSecItemFormat(keychainItemData_.value()).mutableCopy());
    // The class belongs in the query that selects the item, not among the attributes to change.
    changes.remove(kSecClass);
    // Dates are the keychain's to keep.
    changes.remove(kSecAttrCreationDate);
    changes.remove(kSecAttrModificationDate);
    // Selects by the attributes found in the keychain, not those in memory. If the account in
    // memory has changed from "" to "x", the item is still matched under "" and then receives "x".
    SecItemUpdate(identityQuery(found), changes.value());
  } else {
    SecItemAdd(dictionaryToSecItemFormat(keychainItemData_.value()));
  }
}
