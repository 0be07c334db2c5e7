// os::security::Keychain: the keychain store behind the SecItem functions.
//
// The store is one SQLite file in the device folder
// (<device>/Keychain/keychain.sqlite), so items survive a new application
// container. Every change runs in one transaction: a reader (in this or
// another process) sees all of it or none of it, and a crash leaves the last
// committed state.
//
// Item data is sealed at rest (ItemCipher: AES-256-GCM, a fresh nonce per
// write, bound to the item's account, service and access group) with the
// device's key (KeyFile: <device>/Keychain/keychain.key, 32 random bytes,
// 0600, made on first use, never overwritten). The attributes stay readable:
// queries match on them. Freed space in the file is zeroed (SQLite's
// secure_delete), so replaced or deleted data leaves no copy behind. A store
// of the earlier layout, whose data lay in clear, is sealed in place the
// first time it is opened.
//
// What happens to a store or key that cannot be used:
// - A store that cannot be read (not a database, failing SQLite's check, or
//   holding tables of another layout than the one below) is never crashed
//   on: the call that finds it answers errSecDecode and logs what happened,
//   the store is set aside beside it as
//   "keychain.sqlite.corrupt-<seconds since 1970>" (a "-2", "-3" ... is
//   added when that name is taken; nothing set aside is ever overwritten)
//   and kept for inspection, and the next call starts a fresh, empty store.
// - A missing key file while the store holds sealed data: that data can no
//   longer be read by anyone, so the store is handled like a damaged one
//   (errSecDecode, logged, set aside, a fresh store and key next). A key
//   file of the wrong size is set aside the same way
//   ("keychain.key.corrupt-<seconds>") and counts as missing. A key file
//   that exists but cannot be read answers errSecIO and changes nothing.
// - One item whose data fails to authenticate (changed on disk, sealed with
//   another key) does not take the store down: it is loaded with
//   `damaged` set and no data, its attributes still match queries, and the
//   SecItem call that asks for its data answers errSecDecode for it and logs
//   it (see SecItem.h). Deleting it, or updating it with new data, mends it.
//
// Layout: table "genp" (id, acct, svce, agrp, attributes, data), user_version
// 1 (0: the earlier layout with data in clear).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/security/SecBase.h"

namespace os::security {

class Keychain {
 public:
  // The store file of the current device folder.
  static std::string storePath();
  // The key file beside it.
  static std::string keyPath();

  // The access group items get when they name none:
  // "<application identifier prefix>.<bundle identifier>", the prefix from the
  // main bundle's Info.plist key "AppIdentifierPrefix" (a trailing "."
  // dropped) or "GAMEHOST00"; a group set here wins ("" restores the default).
  static std::string defaultAccessGroup();
  static void setDefaultAccessGroup(std::string group);

  // One stored item. `attributes` is a dictionary; `data` the value data.
  struct Item {
    std::int64_t rowid = 0;  // 0 for an item the body appends
    Value attributes;
    std::optional<os::Data> data;
    // The stored data failed to authenticate: `data` is empty. A body that
    // gives the item new data clears it; otherwise the stored bytes are kept
    // as they are when the item is written back.
    bool damaged = false;
    bool changed = false;  // set by the body when it changed an existing item
    bool deleted = false;  // set by the body to delete an existing item
    os::Data sealed;       // the stored bytes of a damaged item's data
  };

  // Runs `body` over every item (in the order they were added) inside one
  // transaction. With `write`, the body may change items (marking them
  // changed), mark them deleted or append new ones; when it answers
  // errSecSuccess the changes are committed, otherwise none is. A failure of
  // the store itself answers its status (errSecDecode for a damaged store,
  // errSecIO when the folder or file cannot be used, errSecDuplicateItem when
  // two items would share account, service and access group).
  static OSStatus transact(bool write, const std::function<OSStatus(std::vector<Item>&)>& body);
};

}  // namespace os::security
