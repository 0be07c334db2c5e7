// ZURAVPersistentConf: a small settings dictionary kept twice, as the
// service attribute (an XML property list) of the keychain item whose
// generic attribute is the store identifier, and as the property-list file
// Documents/.UTSystemConfig/<identifier>. The keychain lives in the device
// folder and survives a wiped container; the file does not.
//
// Opening (create -> initData) reconciles the two copies:
//   keychain copy readable  -> it wins; the file is rewritten when it differs
//   keychain copy unreadable -> the file's dictionary, when there is one,
//                               wins and rewrites the keychain item (so a
//                               damaged copy never costs the stored values)
//   no keychain copy        -> the file's dictionary, when the file exists,
//                               is written to the keychain and taken
//   neither                 -> empty; nothing is written until a commit
// Changes stay in memory until commit(), which rewrites both copies when
// something changed (or always-sync is set).
//
// Every store object shares one re-entrant lock ("S_READ_WRITE_LOCK") for
// its reads, writes, commit and file sync; opening and the keychain sync run
// without it. Several objects for one identifier may exist at once.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ZURAVLib/ZURAVKeychainStore.h"
#include "ZURAVLib/ZURAVPersistentFile.h"
#include "os/base/Value.h"

class ZURAVPersistentConf {
 public:
  static constexpr const char* kFolderName = ".UTSystemConfig";

  // A new, opened store; nullptr for an empty identifier.
  static std::shared_ptr<ZURAVPersistentConf> initWithIdentifier(const std::string& identifier);

  // Opens both copies and loads.
  void create(const std::string& identifier);

  os::Value objectForKey(std::string_view key) const;
  // Ignored when the value is nil; marks the store modified.
  void setObject(const os::Value& value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  void clear();
  // clear(), and the keychain item is deleted at once; the file keeps its
  // content until the next commit.
  void reset();
  void commit();
  void syncData();
  void syncToKC(const os::Value& dictionary);
  void syncToPF(const os::Value& dictionary);
  void initData();

  bool mAlwaysSyncWhenCommit() const;
  void setMAlwaysSyncWhenCommit(bool value);

  const std::string& identifier() const { return mIdentifier_; }

  // The process-wide lock of every store object ("S_READ_WRITE_LOCK").
  static std::recursive_mutex& sharedLock();

 private:
  std::unique_ptr<ZURAVKeychainStore> mKeyChainWrapper_;
  std::shared_ptr<ZURAVPersistentFile> mPersistentFile_;
  os::Value mDict_ = os::MutableDict().value();
  std::string mIdentifier_;
  bool mIsModified_ = false;
  bool mAlwaysSyncWhenCommit_ = false;
};
