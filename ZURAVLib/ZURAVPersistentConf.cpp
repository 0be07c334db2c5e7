/*
 * Holds a settings dictionary in memory and mirrors it to a keychain item and a property-list
 * file. Opening loads it from the keychain or, failing that, from the file, and brings the other
 * copy into line; after that setObject, removeObjectForKey and clear change only mDict_ and set
 * mIsModified_, and commit() writes both copies through syncData(). create() has to run before any
 * of the syncs, since the keychain wrapper is null until then.
 */
#include "ZURAVLib/ZURAVPersistentConf.h"

#include "os/base/NoDestructor.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/security/SecItem.h"

using os::foundation::PropertyListFormat;
using os::foundation::PropertyListSerialization;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The dictionary a keychain service value holds; nil when it is no
// property-list dictionary.
os::Value parseService(const os::Value& service) {
  os::Data bytes;
  if (service.isData()) {
    bytes = service.data();
  } else if (service.isString()) {
    bytes = os::dataFromString(service.str());
  }
  if (bytes.empty()) return os::Value();
  os::Value plist = PropertyListSerialization::propertyListWithData(bytes);
  return plist.isDict() ? plist : os::Value();
}

// An empty value counts as no keychain copy, so initData() then turns to the file.
bool hasServiceValue(const os::Value& service) {
  return (service.isData() && !service.data().empty()) ||
         (service.isString() && !service.str().empty());
}

}  // namespace

// Recursive because commit() holds the lock while syncToPF() takes it again.
std::recursive_mutex& ZURAVPersistentConf::sharedLock() {
  // "S_READ_WRITE_LOCK": shared by every store object of the process.
  static os::NoDestructor<std::recursive_mutex> lock;
  return *lock;
}

std::shared_ptr<ZURAVPersistentConf> ZURAVPersistentConf::initWithIdentifier(
    const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  auto store = std::make_shared<ZURAVPersistentConf>();
  store->create(identifier);
  return store;
}

void ZURAVPersistentConf::create(const std::string& identifier) {
  mIsModified_ = false;
  mIdentifier_ = identifier;
  mKeyChainWrapper_ = std::make_unique<ZURAVKeychainStore>(identifier, std::nullopt);
  mPersistentFile_ = ZURAVPersistentFile::createWithFile(kFolderName, identifier);
  initData();
}

void ZURAVPersistentConf::initData() {
  const os::Value service = mKeyChainWrapper_->objectForKey(os::security::kSecAttrService);
  const bool fileExists = mPersistentFile_ && mPersistentFile_->fileExists();
  const os::Value fileDict = fileExists ? mPersistentFile_->dataDict() : os::Value();
  if (hasServiceValue(service)) {
    os::Value dict = parseService(service);
    if (dict.isDict()) {
      // Must precede syncToPF(), which saves mDict_ and uses its argument only for its checks.
      mDict_ = dict.mutableCopy();
      syncToPF(mDict_);
      return;
    }
    // The keychain copy cannot be read: the file's copy is all there is, and
    // the keychain takes it back so the next commit keeps its values.
    if (fileDict.isDict()) {
      syncToKC(fileDict);
      mDict_ = fileDict.mutableCopy();
    } else {
      // The unreadable keychain value stays in place until a commit replaces it.
      mDict_ = os::MutableDict().value();
    }
    return;
  }
  if (fileDict.isDict()) {
    syncToKC(fileDict);
    mDict_ = fileDict.mutableCopy();
  } else {
    mDict_ = os::MutableDict().value();
  }
}

void ZURAVPersistentConf::syncToKC(const os::Value& dictionary) {
  auto bytes = PropertyListSerialization::dataWithPropertyList(dictionary, PropertyListFormat::XML);
  // A dictionary that cannot be serialized leaves the keychain item as it was.
  if (!bytes) return;
  mKeyChainWrapper_->setObject(os::Value(std::move(*bytes)), os::security::kSecAttrService);
}

void ZURAVPersistentConf::syncToPF(const os::Value& dictionary) {
  if (!dictionary.isDict() || !mPersistentFile_) return;
  Guard lock(sharedLock());
  const os::Value current = mPersistentFile_->dataDict();
  // Skips an equal file, so opening with matching copies does not touch its dates.
  if (current.isDict() && current == dictionary && mPersistentFile_->fileExists()) return;
  mPersistentFile_->setDataDict(mDict_);
  mPersistentFile_->save();
}

os::Value ZURAVPersistentConf::objectForKey(std::string_view key) const {
  Guard lock(sharedLock());
  return mDict_[key];
}

void ZURAVPersistentConf::setObject(const os::Value& value, std::string_view key) {
  if (value.isNil()) return;
  Guard lock(sharedLock());
  os::MutableDict::from(mDict_).set(std::string(key), value);
  mIsModified_ = true;
}

void ZURAVPersistentConf::removeObjectForKey(std::string_view key) {
  Guard lock(sharedLock());
  os::MutableDict::from(mDict_).remove(key);
  // Set even when the key was absent, so the next commit still syncs.
  mIsModified_ = true;
}

void ZURAVPersistentConf::clear() {
  Guard lock(sharedLock());
  os::MutableDict::from(mDict_).removeAll();
  mIsModified_ = true;
}

// clear() sets mIsModified_, so the next commit() writes an empty dictionary to both copies and so
// creates the keychain item again.
void ZURAVPersistentConf::reset() {
  clear();
  mKeyChainWrapper_->resetKeychainItem();
}

void ZURAVPersistentConf::commit() {
  Guard lock(sharedLock());
  if (!mIsModified_ && !mAlwaysSyncWhenCommit_) return;
  syncData();
  mIsModified_ = false;
}

void ZURAVPersistentConf::syncData() {
  // With the keychain first, a process that ends between the two steps leaves the newer values in
  // the copy that opening prefers, and the next opening rewrites the file.
  syncToKC(mDict_);
  syncToPF(mDict_);
}

bool ZURAVPersistentConf::mAlwaysSyncWhenCommit() const {
  Guard lock(sharedLock());
  return mAlwaysSyncWhenCommit_;
}

void ZURAVPersistentConf::setMAlwaysSyncWhenCommit(bool value) {
  Guard lock(sharedLock());
  mAlwaysSyncWhenCommit_ = value;
}
