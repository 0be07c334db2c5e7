/*
 * Keeps a dictionary in memory and exchanges it as a whole with a property-list file. create fixes
 * the paths, makes the folder and loads; after that, edits stay in memory until save or clear
 * writes them. The data is either a mutable dictionary or nil, and nil makes setObject and
 * removeObjectForKey do nothing and save refuse, until setDataDict, clear or a successful load
 * supplies a dictionary.
 */
#include "ZURAVLib/ZURAVPersistentFile.h"

#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"

using os::foundation::FileManager;
using os::foundation::PropertyListSerialization;

std::shared_ptr<ZURAVPersistentFile> ZURAVPersistentFile::createWithFile(const std::string& folder,
                                                                         const std::string& file) {
  if (folder.empty() || file.empty()) return nullptr;
  auto object = std::make_shared<ZURAVPersistentFile>();
  object->create(folder, file);
  return object;
}

void ZURAVPersistentFile::create(const std::string& folder, const std::string& file) {
  // The mutex has to be recursive: checkPath and initData lock it again while this lock is held,
  // and initData goes on to fileExists, which locks a third time.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mOurDocumentPath_ = os::stringByAppendingPathComponent(FileManager::documentsDirectory(), folder);
  mFilePath_ = os::stringByAppendingPathComponent(mOurDocumentPath_, file);
  checkPath();
  initData();
}

void ZURAVPersistentFile::checkPath() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool isDirectory = false;
  auto& fm = FileManager::defaultManager();
  // A plain file standing at the folder's path counts as missing too, hence the second test.
  if (!fm.fileExistsAtPath(mOurDocumentPath_, &isDirectory) || !isDirectory) {
    fm.createDirectoryAtPath(mOurDocumentPath_, true);
  }
}

// Takes no lock itself; initData and reload call it with the mutex held.
os::Value ZURAVPersistentFile::read() const {
  auto bytes = FileManager::dataWithContentsOfFile(mFilePath_);
  if (!bytes) return os::Value();
  os::Value plist = PropertyListSerialization::propertyListWithData(*bytes);
  if (!plist.isDict()) return os::Value();
  // Mutable because setObject and removeObjectForKey change the dictionary in place, through a
  // MutableDict made from mData_, and assign nothing back.
  return plist.mutableCopy();
}

void ZURAVPersistentFile::initData() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mData_ = fileExists() ? read() : os::MutableDict().value();
}

os::Value ZURAVPersistentFile::dataDict() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mData_;
}

void ZURAVPersistentFile::setDataDict(const os::Value& dictionary) {
  if (!dictionary.isDict()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mData_ = dictionary.mutableCopy();
}

os::Value ZURAVPersistentFile::objectForKey(std::string_view key) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mData_[key];
}

void ZURAVPersistentFile::setObject(const os::Value& value, std::string_view key) {
  if (value.isNil()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (mData_.isDict()) os::MutableDict::from(mData_).set(std::string(key), value);
}

void ZURAVPersistentFile::removeObjectForKey(std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (mData_.isDict()) os::MutableDict::from(mData_).remove(key);
}

std::vector<std::string> ZURAVPersistentFile::allKeys() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mData_.keys();
}

bool ZURAVPersistentFile::save() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // After a failed read this leaves the unreadable file on disk as it is, instead of replacing it.
  if (!mData_.isDict()) return false;
  auto bytes = PropertyListSerialization::dataWithPropertyList(
      mData_, os::foundation::PropertyListFormat::XML);
  if (!bytes) return false;
  // The folder may have been deleted since create, and the write needs it.
  checkPath();
  return FileManager::writeData(*bytes, mFilePath_, true);
}

void ZURAVPersistentFile::reload() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Unlike initData, this does not turn a missing file into an empty dictionary, so later
  // setObject calls are ignored.
  mData_ = read();
}

void ZURAVPersistentFile::clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mData_ = os::MutableDict().value();
  save();
}

std::string ZURAVPersistentFile::filePath() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mFilePath_;
}

bool ZURAVPersistentFile::fileExists() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return FileManager::defaultManager().fileExistsAtPath(mFilePath_);
}
