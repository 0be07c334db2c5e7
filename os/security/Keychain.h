// os::security::Keychain: the keychain store behind the SecItem functions.
//
// The store is one SQLite file in the device folder
// (<device>/Keychain/keychain.sqlite), so items survive a new application
// container. Every change runs in one transaction: a reader (in this or
// another process) sees all of it or none of it, and a crash leaves the last
// committed state.
//
// A store that cannot be read (not a database, or failing SQLite's check) is
// never crashed on: the call that finds it answers errSecDecode and logs what
// happened, the damaged file is set aside beside it as
// "keychain.sqlite.corrupt-<seconds since 1970>" (kept for inspection), and
// the next call starts a fresh, empty store.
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
    bool changed = false;  // set by the body when it changed an existing item
    bool deleted = false;  // set by the body to delete an existing item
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
