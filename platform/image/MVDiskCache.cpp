/*
 * Archives objects to bytes and keeps them in a folder through an MVKVStorage, sharing one live
 * cache among callers that ask for the same path. initWithPath finds or builds the cache, then
 * starts its trim loop and its terminate observer. The block forms pass through runAsync and
 * mostly call their synchronous namesakes on the queue. Methods ending in Private expect the
 * caller to hold lock_, which is not recursive. A null storage_ means the application is
 * terminating, so each use of it is preceded by a check.
 */
#include "platform/image/MVDiskCache.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/crypto/Digest.h"
#include "os/device/SystemInfo.h"
#include "os/dispatch/Clock.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/NotificationCenter.h"
#include "os/runtime/Associated.h"
#include "os/ui/Application.h"

namespace {

constexpr const char* kExtendedDataKey = "MVDiskCacheExtendedData";

// The process-wide table: folder -> cache, held weakly.
struct InstanceTable {
  std::mutex lock;
  // An entry may outlive its cache for a moment; lock() then gives null and the folder counts as
  // having no cache.
  std::unordered_map<std::string, std::weak_ptr<MVDiskCache>> caches;
};

// The table is never destroyed, so a cache released during process exit can still lock it and
// erase its entry.
InstanceTable& instances() {
  static os::NoDestructor<InstanceTable> table;
  return *table;
}

std::shared_ptr<MVDiskCache> registeredCache(const std::string& path) {
  auto& table = instances();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.caches.find(path);
  return it == table.caches.end() ? nullptr : it->second.lock();
}

// The two extreme thresholds select a single kind of storage: 0 puts values in files, the largest
// 64-bit number keeps them in the database. Anything between, such as the default 20480, is mixed
// and decided by size in setObject.
MVKVStorageType typeForThreshold(std::uint64_t threshold) {
  if (threshold == 0) return MVKVStorageTypeFile;
  if (threshold == std::numeric_limits<std::uint64_t>::max()) return MVKVStorageTypeSQLite;
  return MVKVStorageTypeMixed;
}

}  // namespace

// --- creation and release ----------------------------------------------------------

std::shared_ptr<MVDiskCache> MVDiskCache::initWithPath(const std::string& path,
                                                       std::uint64_t inlineThreshold) {
  if (!path.empty()) {
    if (auto cache = registeredCache(path)) return cache;
  }
  // The storage is opened without the table lock, so a slow open does not hold up lookups for
  // other folders. The price is that two callers can get this far for one path, which the second
  // check below settles.
  auto storage = MVKVStorage::initWithPath(path, typeForThreshold(inlineThreshold));
  if (!storage) return nullptr;
  auto cache = std::make_shared<MVDiskCache>(Token{}, path, inlineThreshold, std::move(storage));
  {
    // Two callers may have made a cache for the same folder at once: the
    // first registered one wins, so one storage serves each folder.
    auto& table = instances();
    // The guard sits in an inner scope so that it is released before a losing cache is destroyed
    // on the early return. That cache's destructor takes the same lock and would deadlock
    // otherwise.
    std::lock_guard<std::mutex> guard(table.lock);
    auto& entry = table.caches[path];
    if (auto existing = entry.lock()) return existing;
    entry = cache;
  }
  // The trim loop and the observer get a weak reference, so neither keeps the cache alive. Both
  // are set up only after registration, so a losing cache never starts them.
  std::weak_ptr<MVDiskCache> weak = cache;
  scheduleTrim(weak, cache->autoTrimInterval());
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      cache, os::ui::kApplicationWillTerminateNotification, nullptr,
      [weak](const os::foundation::Notification&) {
        if (auto self = weak.lock()) self->appWillTerminate();
      });
  return cache;
}

// dataPath_ is declared before storage_ and so is initialised first, while the storage parameter
// still holds its object. Swapping the two members would read from a moved-from pointer.
MVDiskCache::MVDiskCache(Token, std::string path, std::uint64_t inlineThreshold,
                         std::unique_ptr<MVKVStorage> storage)
    : path_(std::move(path)),
      inlineThreshold_(inlineThreshold),
      type_(typeForThreshold(inlineThreshold)),
      dataPath_(storage ? storage->dataPath() : std::string()),
      storage_(std::move(storage)),
      queue_(os::dispatch::makeConcurrentQueue(kQueueLabel)) {}

// The entry is erased only if expired, because another cache may have registered for the same path
// by now. If cache A is being destroyed while B already holds the entry, B's registration must
// stay.
MVDiskCache::~MVDiskCache() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  auto& table = instances();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.caches.find(path_);
  if (it != table.caches.end() && it->second.expired()) table.caches.erase(it);
}

// Needs a shared_ptr owner, so it cannot be used from the constructor or the destructor.
std::weak_ptr<MVDiskCache> MVDiskCache::weakSelf() {
  return std::static_pointer_cast<MVDiskCache>(shared_from_this());
}

void MVDiskCache::appWillTerminate() {
  std::unique_ptr<MVKVStorage> dropped;
  {
    // Taking the lock waits for a storage call in progress to finish; operations that lock
    // afterwards find storage_ null.
    std::lock_guard<std::mutex> guard(lock_);
    dropped = std::move(storage_);
    // The release (closing the database) happens under the lock, as
    // nothing else may use the storage meanwhile.
    dropped.reset();
  }
}

// --- trim loop ---------------------------------------------------------------------

void MVDiskCache::scheduleTrim(const std::weak_ptr<MVDiskCache>& weak, double interval) {
  // Each pass schedules the next, and the chain ends once the cache is gone. The interval is read
  // anew for each pass, so a change from 60 to 5 seconds takes effect only after the wait already
  // pending.
  os::dispatch::globalQueue(os::dispatch::Priority::Low)->after(interval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->trimInBackground();
    scheduleTrim(weak, self->autoTrimInterval());
  });
}

void MVDiskCache::trimInBackground() {
  runAsync([](MVDiskCache* self) {
    if (!self) return;
    // One lock covers all four trims, so synchronous calls and saves wait until the whole pass is
    // over.
    std::lock_guard<std::mutex> guard(self->lock_);
    self->trimToCostPrivate(self->costLimit());
    self->trimToCountPrivate(self->countLimit());
    self->trimToAgePrivate(self->ageLimit());
    self->trimToFreeDiskSpacePrivate(self->freeDiskSpaceLimit());
  });
}

void MVDiskCache::trimToCostPrivate(std::uint64_t cost) {
  // The limit check also protects the cast: the default limit, the largest unsigned 64-bit number,
  // would otherwise become -1.
  if (cost >= static_cast<std::uint64_t>(MVKVStorage::kNoLimit) || !storage_) return;
  storage_->removeItemsToFitSize(static_cast<std::int64_t>(cost));
}

void MVDiskCache::trimToCountPrivate(std::uint64_t count) {
  if (count >= static_cast<std::uint64_t>(MVKVStorage::kNoLimit) || !storage_) return;
  storage_->removeItemsToFitCount(static_cast<std::int64_t>(count));
}

void MVDiskCache::trimToAgePrivate(double age) {
  if (!storage_) return;
  // Zero or a negative age means nothing is young enough to keep. The default limit, the largest
  // double, leaves at the now <= age test below instead.
  if (age <= 0) {
    storage_->removeAllItems();
    return;
  }
  double now = std::floor(os::dispatch::now());
  if (now <= age) return;
  // With now at 1000.9 and an age of 300, the clock is floored to 1000 and the cut-off is 700.
  auto cutoff = static_cast<std::int64_t>(now - age);
  // Times are 64-bit: a cut-off after 2038 is an ordinary time, except the
  // one value the storage reads as "everything".
  if (cutoff == MVKVStorage::kNoLimit) cutoff--;
  storage_->removeItemsEarlierThanTime(cutoff);
}

void MVDiskCache::trimToFreeDiskSpacePrivate(std::uint64_t targetFreeDiskSpace) {
  if (targetFreeDiskSpace == 0 || !storage_) return;
  // Zero means there is nothing to give back, and a negative size reports a storage failure;
  // neither can drive a trim.
  std::int64_t total = storage_->getItemsSize();
  if (total <= 0) return;
  // The free-space query answers 0 when it fails: that stops the trim
  // rather than treating the whole target as missing.
  std::uint64_t free = os::device::SystemInfo::freeDiskSpace();
  if (free == 0 || free >= targetFreeDiskSpace) return;
  std::uint64_t need = targetFreeDiskSpace - free;
  std::uint64_t size = static_cast<std::uint64_t>(total);
  // With a target of 1000, 700 free and 500 stored, 300 are needed and the cache is trimmed to
  // 200. With only 200 stored the need exceeds the size, so the limit becomes 0 instead of
  // wrapping around.
  trimToCostPrivate(size > need ? size - need : 0);
}

// --- synchronous operations ----------------------------------------------------------

std::string MVDiskCache::filenameForKey(const std::string& key) const {
  if (key.empty()) return {};
  // The block is copied out under propertyLock_ and called without it, so it may use the cache's
  // properties. An empty name from it falls through to the digest.
  if (auto block = customFileNameBlock()) {
    std::string name = block(key);
    if (!name.empty()) return name;
  }
  // A hex digest has a fixed length and only characters fit for a file name, whatever the key
  // contains.
  return os::crypto::md5Hex(os::dataFromString(key));
}

bool MVDiskCache::containsObjectForKey(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return storage_ && storage_->itemExistsForKey(key);
}

os::Value MVDiskCache::objectForKey(const std::string& key) {
  if (key.empty()) return os::Value();
  std::optional<MVKVStorageItem> item;
  {
    // Only the storage read is locked. Unarchiving can be slow or run a custom block, which may
    // then call back into this cache without deadlocking.
    std::lock_guard<std::mutex> guard(lock_);
    if (storage_) item = storage_->getItemForKey(key);
  }
  if (!item || item->value.empty()) return os::Value();
  os::Value object;
  if (auto unarchive = customUnarchiveBlock()) {
    object = unarchive(item->value);
  } else {
    object = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(item->value);
  }
  // Extended bytes are not part of the archive, so they are attached again to the fresh object
  // here.
  if (!object.isNil() && !item->extendedData.empty()) setExtendedData(item->extendedData, object);
  return object;
}

void MVDiskCache::setObject(const os::Value& object, const std::string& key) {
  if (key.empty()) return;
  // Handled before any locking, since removeObjectForKey takes lock_ itself.
  if (object.isNil()) {
    removeObjectForKey(key);
    return;
  }
  os::Data extended = getExtendedDataFromObject(object);
  os::Data value;
  if (auto archive = customArchiveBlock()) {
    value = archive(object);
  } else if (auto archived = os::foundation::KeyedArchiver::archivedDataWithRootObject(object)) {
    value = std::move(*archived);
  }
  // Returning here leaves the storage untouched, so an earlier value under the same key stays.
  if (value.empty()) return;
  // A value kept in a file has its bytes written before the lock is taken,
  // so that lookups and other saves don't wait behind a file being written;
  // under the lock the file is only renamed into place and its row written.
  std::string filename, written;
  // The comparison is strict: with a threshold of 20480, a value of 20480 bytes stays in the
  // database and one of 20481 goes to a file. A threshold of 0 sends every value that gets here to
  // a file.
  if (type_ != MVKVStorageTypeSQLite && value.size() > inlineThreshold_) {
    filename = filenameForKey(key);
    written = MVKVStorage::writeValueFile(dataPath_, value);
    if (written.empty()) return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!storage_) {
    // The storage may have been dropped between writing the file and taking the lock. No row will
    // ever refer to that file, so it is deleted.
    if (!written.empty()) std::remove(written.c_str());
  } else if (written.empty()) {
    // Here filename is still empty, as it is set only together with written, so the bytes go into
    // the row.
    storage_->saveItemWithKey(key, value, filename, extended);
  } else {
    storage_->saveItemWithKey(key, value, filename, extended, written);
  }
}

void MVDiskCache::removeObjectForKey(const std::string& key) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (storage_) storage_->removeItemForKey(key);
}

void MVDiskCache::removeAllObjects() {
  std::lock_guard<std::mutex> guard(lock_);
  if (storage_) storage_->removeAllItems();
}

std::int64_t MVDiskCache::totalCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return storage_ ? storage_->getItemsCount() : 0;
}

std::int64_t MVDiskCache::totalCost() {
  std::lock_guard<std::mutex> guard(lock_);
  return storage_ ? storage_->getItemsSize() : 0;
}

void MVDiskCache::trimToCount(std::uint64_t count) {
  // The public trims only add the lock. Code already holding it, such as the background pass, must
  // call the Private forms.
  std::lock_guard<std::mutex> guard(lock_);
  trimToCountPrivate(count);
}

void MVDiskCache::trimToCost(std::uint64_t cost) {
  std::lock_guard<std::mutex> guard(lock_);
  trimToCostPrivate(cost);
}

void MVDiskCache::trimToAge(double age) {
  std::lock_guard<std::mutex> guard(lock_);
  trimToAgePrivate(age);
}

// --- asynchronous forms --------------------------------------------------------------

void MVDiskCache::runAsync(std::function<void(MVDiskCache* self)> work) {
  // Queued work does not keep the cache alive; self holds it just while work runs, which keeps the
  // raw pointer valid. The queue is concurrent, so a save and a read queued one after the other
  // may run in either order.
  std::weak_ptr<MVDiskCache> weak = weakSelf();
  queue_->async([weak, work = std::move(work)] {
    auto self = weak.lock();
    work(self.get());
  });
}

void MVDiskCache::containsObjectForKey(
    const std::string& key, std::function<void(const std::string& key, bool contains)> block) {
  if (!block) return;
  runAsync([key, block = std::move(block)](MVDiskCache* self) {
    // The block is called even when the cache has gone, with false as the answer, so a caller
    // waiting on it is not left hanging.
    block(key, self && self->containsObjectForKey(key));
  });
}

void MVDiskCache::objectForKey(
    const std::string& key,
    std::function<void(const std::string& key, const os::Value& object)> block) {
  if (!block) return;
  runAsync([key, block = std::move(block)](MVDiskCache* self) {
    block(key, self ? self->objectForKey(key) : os::Value());
  });
}

void MVDiskCache::setObject(const os::Value& object, const std::string& key,
                            std::function<void()> block) {
  runAsync([object, key, block = std::move(block)](MVDiskCache* self) {
    if (self) self->setObject(object, key);
    // The block signals that the attempt is over, not that it succeeded: it also runs after a
    // skipped save or a released cache.
    if (block) block();
  });
}

void MVDiskCache::removeObjectForKey(const std::string& key,
                                     std::function<void(const std::string& key)> block) {
  runAsync([key, block = std::move(block)](MVDiskCache* self) {
    if (self) self->removeObjectForKey(key);
    if (block) block(key);
  });
}

void MVDiskCache::removeAllObjectsWithBlock(std::function<void()> block) {
  runAsync([block = std::move(block)](MVDiskCache* self) {
    if (self) self->removeAllObjects();
    if (block) block();
  });
}

void MVDiskCache::removeAllObjectsWithProgressBlock(MVKVStorage::ProgressBlock progress,
                                                    MVKVStorage::EndBlock end) {
  runAsync([progress = std::move(progress), end = std::move(end)](MVDiskCache* self) {
    if (!self) {
      if (end) end(true);
      return;
    }
    // The lock is held for the whole removal. In the branch without storage, end itself runs under
    // it, so an end block must not call the cache's synchronous storage methods.
    std::lock_guard<std::mutex> guard(self->lock_);
    if (self->storage_) {
      self->storage_->removeAllItemsWithProgressBlock(progress, end);
    } else if (end) {
      end(true);
    }
  });
}

void MVDiskCache::totalCountWithBlock(std::function<void(std::int64_t count)> block) {
  if (!block) return;
  // A released cache reports 0, the same as an empty one.
  runAsync([block = std::move(block)](MVDiskCache* self) { block(self ? self->totalCount() : 0); });
}

void MVDiskCache::totalCostWithBlock(std::function<void(std::int64_t cost)> block) {
  if (!block) return;
  runAsync([block = std::move(block)](MVDiskCache* self) { block(self ? self->totalCost() : 0); });
}

void MVDiskCache::trimToCount(std::uint64_t count, std::function<void()> block) {
  runAsync([count, block = std::move(block)](MVDiskCache* self) {
    if (self) self->trimToCount(count);
    if (block) block();
  });
}

void MVDiskCache::trimToCost(std::uint64_t cost, std::function<void()> block) {
  runAsync([cost, block = std::move(block)](MVDiskCache* self) {
    if (self) self->trimToCost(cost);
    if (block) block();
  });
}

void MVDiskCache::trimToAge(double age, std::function<void()> block) {
  runAsync([age, block = std::move(block)](MVDiskCache* self) {
    if (self) self->trimToAge(age);
    if (block) block();
  });
}

// --- extended data -------------------------------------------------------------------

os::Data MVDiskCache::getExtendedDataFromObject(const os::Value& object) {
  // Values that are not objects have nothing to attach bytes to, so they yield empty data.
  auto target = object.object();
  if (!target) return {};
  return os::runtime::associatedValue(*target, kExtendedDataKey).data();
}

bool MVDiskCache::setExtendedData(const os::Data& extendedData, const os::Value& object) {
  auto target = object.object();
  if (!target) return false;
  return os::runtime::setAssociatedValue(
      *target, kExtendedDataKey, extendedData.empty() ? os::Value() : os::Value(extendedData));
}

// --- properties ----------------------------------------------------------------------

std::string MVDiskCache::name() const {
  // Properties have their own lock, so reading a name or a block does not wait behind a long trim
  // or wipe holding lock_.
  std::lock_guard<std::mutex> guard(propertyLock_);
  return name_;
}

void MVDiskCache::setName(std::string name) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  name_ = std::move(name);
}

MVDiskCache::ArchiveBlock MVDiskCache::customArchiveBlock() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  // Callers get a copy, so replacing the block while an older one is running does not disturb that
  // call.
  return archiveBlock_;
}

void MVDiskCache::setCustomArchiveBlock(ArchiveBlock block) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  archiveBlock_ = std::move(block);
}

MVDiskCache::UnarchiveBlock MVDiskCache::customUnarchiveBlock() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  return unarchiveBlock_;
}

// Stored bytes are not converted when the blocks change, so this one has to understand whatever
// the archive block, or the default archiver, wrote earlier.
void MVDiskCache::setCustomUnarchiveBlock(UnarchiveBlock block) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  unarchiveBlock_ = std::move(block);
}

MVDiskCache::FileNameBlock MVDiskCache::customFileNameBlock() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  return fileNameBlock_;
}

void MVDiskCache::setCustomFileNameBlock(FileNameBlock block) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  fileNameBlock_ = std::move(block);
}

bool MVDiskCache::errorLogsEnabled() {
  // The flag lives in the storage, so this takes lock_ and not propertyLock_, and reads false once
  // the storage is dropped.
  std::lock_guard<std::mutex> guard(lock_);
  return storage_ && storage_->errorLogsEnabled();
}

void MVDiskCache::setErrorLogsEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(lock_);
  if (storage_) storage_->setErrorLogsEnabled(enabled);
}

std::string MVDiskCache::description() const {
  auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
  // One copy of the name serves both the test and the text, so a concurrent setName cannot make
  // them disagree.
  std::string n = name();
  if (n.empty()) return os::format("<%@: %p> (%@)", className(), address, path_);
  return os::format("<%@: %p> (%@:%@)", className(), address, n, path_);
}
