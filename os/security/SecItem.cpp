/*
 * Validates keychain queries, matches them against stored items and carries out adds, look-ups,
 * updates and deletes. Each public call checks the class and the attributes first, then does its
 * work inside one Keychain::transact callback, which receives the item list and answers a status.
 * Matching, duplicate detection and the shaping of answers are shared helpers, so the calls agree
 * on what an item's identity is and which keys count as attributes. Look-ups open the transaction
 * with false, the three changing calls with true.
 */
#include "os/security/SecItem.h"

#include <limits>
#include <set>
#include <string_view>

#include "os/base/Date.h"
#include "os/base/Log.h"
#include "os/security/Keychain.h"

namespace os::security {

namespace {

using Items = std::vector<Keychain::Item>;

// substr stops at the end of the text, so a key shorter than the prefix compares unequal instead
// of failing: "r" against "r_" is false.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Keys that steer a call rather than describe an item.
bool isControlKey(std::string_view key) {
  // The prefixes cover the return, match and value keys of SecItem.h. As "v_Data" is among them,
  // value data is never treated as an attribute, and each function that accepts it has to read it
  // separately.
  return key == kSecClass || startsWith(key, "r_") || startsWith(key, "m_") ||
         startsWith(key, "u_") || startsWith(key, "v_");
}

bool isAttributeValue(const Value& v) {
  return v.isString() || v.isData() || v.isNumber() || v.isDate();
}

// Only text equal to one of the listed codes passes; data holding the same bytes does not.
bool isAccessibility(const Value& v) {
  if (!v.isString()) return false;
  for (const char* known :
       {kSecAttrAccessibleWhenUnlocked, kSecAttrAccessibleAfterFirstUnlock,
        kSecAttrAccessibleAlways, kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly,
        kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
        kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, kSecAttrAccessibleAlwaysThisDeviceOnly}) {
    if (v.str() == known) return true;
  }
  return false;
}

// Checks the class of a query or an item description.
OSStatus checkClass(const Value& query) {
  if (!query.isDict()) return errSecParam;
  Value cls = query[kSecClass];
  if (!cls.isString()) return errSecParam;
  if (cls.str() == kSecClassGenericPassword) return errSecSuccess;
  if (cls.str() == kSecClassInternetPassword || cls.str() == kSecClassCertificate ||
      cls.str() == kSecClassKey || cls.str() == kSecClassIdentity) {
    return errSecUnimplemented;
  }
  return errSecParam;
}

// Checks the attribute entries of a dictionary (values and accessibility).
OSStatus checkAttributes(const Value& dict, bool allowSyncAny) {
  // The walk stops at the first bad entry by returning false, so the status it set stays. Nil,
  // arrays and dictionaries are refused as attribute values.
  OSStatus status = errSecSuccess;
  dict.forEach([&](const std::string& key, const Value& v) {
    if (isControlKey(key)) return true;
    if (key == kSecAttrSynchronizable && allowSyncAny && v.isString() &&
        v.str() == kSecAttrSynchronizableAny) {
      return true;
    }
    if (!isAttributeValue(v) || (key == kSecAttrAccessible && !isAccessibility(v))) {
      status = errSecParam;
      return false;
    }
    return true;
  });
  // The walk above skips control keys, so the value data needs its own check. Leaving it out is
  // allowed; giving it as text is errSecParam.
  Value data = dict[kSecValueData];
  if (status == errSecSuccess && !data.isNil() && !data.isData()) status = errSecParam;
  return status;
}

// Whether a stored attribute equals a queried one: text and data by bytes,
// everything else as the platform's isEqual.
bool attributeMatches(const Value& stored, const Value& wanted) {
  auto bytes = [](const Value& v, os::Data& out) {
    if (v.isString()) {
      out = os::dataFromString(v.str());
      return true;
    }
    if (v.isData()) {
      out = v.data();
      return true;
    }
    return false;
  };
  os::Data a, b;
  // Mixed kinds are compared here too: stored data with the byte of "g" equals the queried text
  // "g". If either side is neither text nor data, isEqual decides.
  if (bytes(stored, a) && bytes(wanted, b)) return a == b;
  return stored.isEqual(wanted);
}

// Control keys are passed over, so a query holding only the class matches every item. Each
// remaining attribute overwrites the flag, which is why the walk must stop at the first mismatch;
// otherwise a later match would hide it.
bool itemMatches(const Keychain::Item& item, const Value& query) {
  bool matches = true;
  query.forEach([&](const std::string& key, const Value& wanted) {
    if (isControlKey(key)) return true;
    Value stored = item.attributes[key];
    if (key == kSecAttrSynchronizable) {
      if (wanted.isString() && wanted.str() == kSecAttrSynchronizableAny) return true;
      // Compared by truth value, so a stored 0 agrees with a queried false.
      matches = stored.boolValue() == wanted.boolValue();
    } else if (key == kSecAttrAccessGroup && wanted.isString() && wanted.str().empty()) {
      matches = true;  // no group named: every group of the application
    } else {
      // An attribute the item does not carry is a mismatch, whatever value the query names.
      matches = !stored.isNil() && attributeMatches(stored, wanted);
    }
    return matches;
  });
  return matches;
}

// The identity bytes of an item, for duplicate checks.
std::string identityOf(const Value& attributes) {
  auto text = [](const Value& v) {
    if (v.isData()) return os::stringFromData(v.data());
    if (v.isString()) return v.str();
    return std::string();
  };
  std::string a = text(attributes[kSecAttrAccount]);
  std::string s = text(attributes[kSecAttrService]);
  std::string g = text(attributes[kSecAttrAccessGroup]);
  // The lengths keep the parts apart. Account "ab" with service "c" and group "G" gives
  // "2:ab1:cG", while "a" with "bc" gives "1:a2:bcG"; plain joining would make both "abcG". The
  // group comes last and needs no length.
  return std::to_string(a.size()) + ":" + a + std::to_string(s.size()) + ":" + s + g;
}

bool hasDuplicates(const Items& items) {
  std::set<std::string> seen;
  for (const auto& item : items) {
    // Items marked deleted stay in the list but no longer occupy their identity.
    if (item.deleted) continue;
    if (!seen.insert(identityOf(item.attributes)).second) return true;
  }
  return false;
}

// The answer for one item as the query's return keys ask.
Value resultFor(const Keychain::Item& item, bool wantData, bool wantAttributes) {
  if (wantAttributes) {
    MutableDict attrs = MutableDict::from(item.attributes);
    // An item stored without data answers empty data rather than nil, here and in the data-only
    // case below.
    if (wantData) attrs.set(kSecValueData, item.data ? Value(*item.data) : Value(os::Data()));
    return attrs.value().copy();
  }
  if (wantData) return item.data ? Value(*item.data) : Value(os::Data());
  return Value();
}

// kSecMatchLimit as a count (0 = invalid).
std::size_t matchLimit(const Value& query, bool* all) {
  *all = false;
  Value limit = query[kSecMatchLimit];
  // Without a limit one item is answered bare, because the flag stays false. A number sets it, so
  // a limit of 1 gives an array of one, while 0 or a negative number falls through to the invalid
  // answer.
  if (limit.isNil()) return 1;
  if (limit.isString()) {
    if (limit.str() == kSecMatchLimitOne) return 1;
    if (limit.str() == kSecMatchLimitAll) {
      *all = true;
      return std::numeric_limits<std::size_t>::max();
    }
    return 0;
  }
  if (limit.isNumber() && limit.integerValue() > 0) {
    *all = true;  // a number answers an array, like "all"
    return static_cast<std::size_t>(limit.integerValue());
  }
  return 0;
}

}  // namespace

OSStatus SecItemAdd(const Value& attributes, Value* result) {
  if (result) *result = Value();
  OSStatus status = checkClass(attributes);
  if (status != errSecSuccess) return status;
  status = checkAttributes(attributes, false);
  if (status != errSecSuccess) return status;

  Keychain::Item item;
  std::vector<std::pair<std::string, Value>> entries;
  attributes.forEach([&](const std::string& key, const Value& v) {
    if (!isControlKey(key)) entries.emplace_back(key, v);
    return true;
  });
  // Adds a default only when the key is absent, so what the caller gave wins.
  auto ensure = [&](const char* key, Value v) {
    for (const auto& e : entries) {
      if (e.first == key) return;
    }
    entries.emplace_back(key, std::move(v));
  };
  ensure(kSecAttrAccount, Value(""));
  ensure(kSecAttrService, Value(""));
  Value group = attributes[kSecAttrAccessGroup];
  if (group.isNil() || (group.isString() && group.str().empty())) {
    // An empty group is already present as an entry, so ensure would leave it alone; it has to be
    // overwritten in place. The call after the loop covers the case where no group was given.
    for (auto& e : entries) {
      if (e.first == kSecAttrAccessGroup) e.second = Value(Keychain::defaultAccessGroup());
    }
    ensure(kSecAttrAccessGroup, Value(Keychain::defaultAccessGroup()));
  }
  ensure(kSecAttrAccessible, Value(kSecAttrAccessibleWhenUnlocked));
  ensure(kSecAttrSynchronizable, Value(0));
  const os::Date now = os::Date::now();
  // Dates supplied by the caller are replaced, so both dates of a new item hold the same moment.
  for (auto& e : entries) {
    if (e.first == kSecAttrCreationDate || e.first == kSecAttrModificationDate)
      e.second = Value(now);
  }
  ensure(kSecAttrCreationDate, Value(now));
  ensure(kSecAttrModificationDate, Value(now));
  item.attributes = Value::dict(std::move(entries));
  Value data = attributes[kSecValueData];
  if (data.isData()) item.data = data.data();

  const bool wantData = attributes[kSecReturnData].boolValue();
  const bool wantAttributes = attributes[kSecReturnAttributes].boolValue();
  return Keychain::transact(true, [&](Items& items) {
    // The item goes in first, then the whole list is checked. The error status refuses the add,
    // and the result is filled only after the check, so a duplicate leaves it nil.
    items.push_back(item);
    if (hasDuplicates(items)) return errSecDuplicateItem;
    if (result) *result = resultFor(item, wantData, wantAttributes);
    return errSecSuccess;
  });
}

OSStatus SecItemCopyMatching(const Value& query, Value* result) {
  if (result) *result = Value();
  OSStatus status = checkClass(query);
  if (status != errSecSuccess) return status;
  status = checkAttributes(query, true);
  if (status != errSecSuccess) return status;
  bool all = false;
  std::size_t limit = matchLimit(query, &all);
  if (limit == 0) return errSecParam;
  const bool wantData = query[kSecReturnData].boolValue();
  const bool wantAttributes = query[kSecReturnAttributes].boolValue();

  std::vector<Value> answers;
  std::size_t found = 0;
  std::size_t damaged = 0;
  status = Keychain::transact(false, [&](Items& items) {
    for (const auto& item : items) {
      // Only answered items count towards the limit. With a limit of one and a damaged first
      // match, a data query goes on to the next match.
      if (found == limit) break;
      if (!itemMatches(item, query)) continue;
      if (wantData && item.damaged) {
        // Its data cannot be had; the others can.
        ++damaged;
        os::log(
            "Keychain: the data of the item (service \"%@\", account \"%@\") fails to "
            "authenticate; the item is damaged",
            item.attributes[kSecAttrService], item.attributes[kSecAttrAccount]);
        continue;
      }
      ++found;
      answers.push_back(resultFor(item, wantData, wantAttributes));
    }
    // Damage becomes the status only if nothing could be answered: one damaged and one good match
    // still give success with the good one.
    if (found == 0) return damaged > 0 ? errSecDecode : errSecItemNotFound;
    return errSecSuccess;
  });
  if (status != errSecSuccess || !result) return status;
  if (!wantData && !wantAttributes) return status;
  *result = all ? Value::array(std::move(answers)) : answers.front();
  return status;
}

OSStatus SecItemUpdate(const Value& query, const Value& attributesToUpdate) {
  OSStatus status = checkClass(query);
  if (status != errSecSuccess) return status;
  status = checkAttributes(query, true);
  if (status != errSecSuccess) return status;
  if (!attributesToUpdate.isDict()) return errSecParam;
  bool controlKey = false;
  attributesToUpdate.forEach([&](const std::string& key, const Value&) {
    // The flag is rewritten for each key, so the walk ends at the first forbidden one; a later
    // ordinary key would otherwise clear it.
    controlKey = isControlKey(key) && key != kSecValueData;
    return !controlKey;
  });
  if (controlKey) return errSecParam;
  status = checkAttributes(attributesToUpdate, false);
  if (status != errSecSuccess) return status;

  const std::string defaultGroup = Keychain::defaultAccessGroup();
  return Keychain::transact(true, [&](Items& items) {
    bool any = false;
    const os::Date now = os::Date::now();
    for (auto& item : items) {
      if (!itemMatches(item, query)) continue;
      any = true;
      MutableDict changes = MutableDict::from(item.attributes);
      attributesToUpdate.forEach([&](const std::string& key, const Value& v) {
        if (key == kSecValueData) {
          item.data = v.data();
          item.damaged = false;  // new data mends a damaged item
        } else if (key == kSecAttrAccessGroup && v.isString() && v.str().empty()) {
          // An empty group is stored as the default group's name, as in SecItemAdd, so the
          // duplicate check compares real names.
          changes.set(key, Value(defaultGroup));
        } else if (key != kSecAttrCreationDate && key != kSecAttrModificationDate) {
          changes.set(key, v);
        }
        return true;
      });
      // Dates in the changes are skipped above without an error, and the modification date is set
      // here for each match, even if the new values equal the old ones.
      changes.set(kSecAttrModificationDate, Value(now));
      item.attributes = changes.value().copy();
      item.changed = true;
    }
    if (!any) return errSecItemNotFound;
    // Checked once all matches are changed, so it judges the final list. Setting one account on
    // two items of the same service and group is refused here.
    if (hasDuplicates(items)) return errSecDuplicateItem;
    return errSecSuccess;
  });
}

OSStatus SecItemDelete(const Value& query) {
  OSStatus status = checkClass(query);
  if (status != errSecSuccess) return status;
  status = checkAttributes(query, true);
  if (status != errSecSuccess) return status;
  return Keychain::transact(true, [&](Items& items) {
    bool any = false;
    for (auto& item : items) {
      if (itemMatches(item, query)) {
        // Marked rather than erased, since erasing would invalidate the loop running over the
        // list.
        item.deleted = true;
        any = true;
      }
    }
    return any ? errSecSuccess : errSecItemNotFound;
  });
}

}  // namespace os::security
