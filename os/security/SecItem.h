// os::security keychain items: the platform's SecItem functions over the
// keychain store of the device folder (see Keychain).
//
// Queries and attribute dictionaries are os::Value dictionaries keyed by the
// platform's key texts (the kSec... constants below). Only generic passwords
// ("genp") are kept; another known class answers errSecUnimplemented, a
// missing or unknown class errSecParam.
//
// An item's identity is (account, service, access group): adding a second
// item with the same three answers errSecDuplicateItem. Missing account and
// service count as "" (empty); a missing access group is the application's
// default group (Keychain::defaultAccessGroup). Attribute values are strings,
// data, numbers, Booleans or dates; a string and data of the same bytes match
// each other. Every item also carries its accessibility ("pdmn", default
// kSecAttrAccessibleWhenUnlocked), creation and modification dates ("cdat",
// "mdat") and synchronizable flag ("sync", default 0). Returned attribute
// dictionaries hold every attribute of the item (not "class").
//
// Results: SecItemCopyMatching (and SecItemAdd when the query asks for a
// return) answers, per item, the value data (kSecReturnData), the attribute
// dictionary (kSecReturnAttributes), or both (the attributes plus
// kSecValueData); with kSecMatchLimitAll an array of those in the order the
// items were added.
#pragma once

#include "os/base/Value.h"
#include "os/security/SecBase.h"

namespace os::security {

// --- Keys ---------------------------------------------------------------------
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecClassInternetPassword = "inet";
inline constexpr const char* kSecClassCertificate = "cert";
inline constexpr const char* kSecClassKey = "keys";
inline constexpr const char* kSecClassIdentity = "idnt";

inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrGeneric = "gena";
inline constexpr const char* kSecAttrLabel = "labl";
inline constexpr const char* kSecAttrDescription = "desc";
inline constexpr const char* kSecAttrComment = "icmt";
inline constexpr const char* kSecAttrCreator = "crtr";
inline constexpr const char* kSecAttrType = "type";
inline constexpr const char* kSecAttrIsInvisible = "invi";
inline constexpr const char* kSecAttrIsNegative = "nega";
inline constexpr const char* kSecAttrAccessGroup = "agrp";
inline constexpr const char* kSecAttrAccessible = "pdmn";
inline constexpr const char* kSecAttrCreationDate = "cdat";
inline constexpr const char* kSecAttrModificationDate = "mdat";
inline constexpr const char* kSecAttrSynchronizable = "sync";
// Query value of kSecAttrSynchronizable matching either.
inline constexpr const char* kSecAttrSynchronizableAny = "syna";

// Values of kSecAttrAccessible.
inline constexpr const char* kSecAttrAccessibleWhenUnlocked = "ak";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "ck";
inline constexpr const char* kSecAttrAccessibleAlways = "dk";
inline constexpr const char* kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly = "akpu";
inline constexpr const char* kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "aku";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "cku";
inline constexpr const char* kSecAttrAccessibleAlwaysThisDeviceOnly = "dku";

inline constexpr const char* kSecValueData = "v_Data";
inline constexpr const char* kSecValueRef = "v_Ref";
inline constexpr const char* kSecValuePersistentRef = "v_PersistentRef";

inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecReturnRef = "r_Ref";
inline constexpr const char* kSecReturnPersistentRef = "r_PersistentRef";

inline constexpr const char* kSecMatchLimit = "m_Limit";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";
inline constexpr const char* kSecMatchLimitAll = "m_LimitAll";

// --- Functions ----------------------------------------------------------------
// Each answers a status; `result` (may be null) receives the answer or nil.

// Adds an item described by the attributes (plus kSecValueData, which must be
// data). errSecDuplicateItem when an item with the same identity exists.
OSStatus SecItemAdd(const Value& attributes, Value* result = nullptr);

// Finds items matching every attribute of the query; kSecMatchLimit (default
// one) bounds how many. errSecItemNotFound when none matches.
//
// A damaged item (its stored data fails to authenticate, see Keychain) still
// matches by its attributes, but a query that asks for data cannot answer
// it: it is left out of the answer and logged, and when every match was
// damaged the call answers errSecDecode. Deleting the item, or updating it
// with new kSecValueData, mends it.
OSStatus SecItemCopyMatching(const Value& query, Value* result = nullptr);

// Changes every item matching the query (kSecMatchLimit is ignored) to carry
// the given attributes and/or kSecValueData. The changes must not name the
// class or hold return or match keys (errSecParam); a change that would make
// two items alike answers errSecDuplicateItem and changes nothing.
OSStatus SecItemUpdate(const Value& query, const Value& attributesToUpdate);

// Deletes every item matching the query. errSecItemNotFound when none matches.
OSStatus SecItemDelete(const Value& query);

}  // namespace os::security
