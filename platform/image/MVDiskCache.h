// MVDiskCache: a thread-safe persistent object cache on one folder, over
// MVKVStorage. Objects become bytes by keyed archiving (or the custom
// blocks); values up to inlineThreshold bytes stay in the manifest, longer
// ones go to data files named by the MD5 of their key (32 lower-case hex
// digits). At most one instance per folder (a process-wide table holding the
// caches weakly).
//
// Threads: every storage call is made under the cache's lock (never held
// while waiting for anything else, but for a background checkpoint of the
// storage's log that is running when the storage is closed or emptied);
// archiving happens outside it. The block
// forms run on the concurrent queue "com.tovalin.cache.disk" holding the
// cache weakly. Every autoTrimInterval seconds (60 by default) a pass on the
// low-priority global queue queues one background trim: cost, count, age,
// free disk space, in that order. At the application's will-terminate
// notification the storage is dropped (its release closes the database);
// later operations do nothing (reads give nil, counts 0).
//
// Sentinels kept from the storage's 32-bit past: a cost or count limit of
// 2147483647 or more means "no limit" to the trims.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "platform/image/MVKVStorage.h"

class MVDiskCache : public os::Object {
 public:
  // Object -> bytes (empty: cannot be archived); bytes -> object (nil: none);
  // key -> file name (empty: the default name).
  using ArchiveBlock = std::function<os::Data(const os::Value& object)>;
  using UnarchiveBlock = std::function<os::Value(const os::Data& data)>;
  using FileNameBlock = std::function<std::string(const std::string& key)>;

  static constexpr std::uint64_t kDefaultInlineThreshold = 20480;
  static constexpr const char* kQueueLabel = "com.tovalin.cache.disk";

  // The cache registered for the folder (whatever threshold is asked), else
  // a new one; nullptr when the storage cannot be made (an empty path...).
  // There is no default constructor.
  static std::shared_ptr<MVDiskCache> initWithPath(
      const std::string& path, std::uint64_t inlineThreshold = kDefaultInlineThreshold);
  ~MVDiskCache() override;

  // --- synchronous, on the calling thread ---
  bool containsObjectForKey(const std::string& key);
  os::Value objectForKey(const std::string& key);
  // A nil object removes the key; an object that cannot be archived is not
  // stored (nothing is reported either way).
  void setObject(const os::Value& object, const std::string& key);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();
  // -1 when the storage fails; 0 after will-terminate.
  std::int64_t totalCount();
  std::int64_t totalCost();
  void trimToCount(std::uint64_t count);
  void trimToCost(std::uint64_t cost);
  void trimToAge(double age);

  // --- asynchronous, on the cache's queue ---
  void containsObjectForKey(const std::string& key,
                            std::function<void(const std::string& key, bool contains)> block);
  void objectForKey(const std::string& key,
                    std::function<void(const std::string& key, const os::Value& object)> block);
  void setObject(const os::Value& object, const std::string& key, std::function<void()> block);
  void removeObjectForKey(const std::string& key,
                          std::function<void(const std::string& key)> block);
  void removeAllObjectsWithBlock(std::function<void()> block);
  void removeAllObjectsWithProgressBlock(MVKVStorage::ProgressBlock progress,
                                         MVKVStorage::EndBlock end);
  void totalCountWithBlock(std::function<void(std::int64_t count)> block);
  void totalCostWithBlock(std::function<void(std::int64_t cost)> block);
  void trimToCount(std::uint64_t count, std::function<void()> block);
  void trimToCost(std::uint64_t cost, std::function<void()> block);
  void trimToAge(double age, std::function<void()> block);

  // --- extended data: bytes attached to a value object (an os::Object;
  // values of other kinds carry none) ---
  static os::Data getExtendedDataFromObject(const os::Value& object);
  // Empty data detaches; answers whether it could attach.
  static bool setExtendedData(const os::Data& extendedData, const os::Value& object);

  // --- properties ---
  const std::string& path() const { return path_; }
  std::uint64_t inlineThreshold() const { return inlineThreshold_; }
  std::string name() const;
  void setName(std::string name);
  ArchiveBlock customArchiveBlock() const;
  void setCustomArchiveBlock(ArchiveBlock block);
  UnarchiveBlock customUnarchiveBlock() const;
  void setCustomUnarchiveBlock(UnarchiveBlock block);
  FileNameBlock customFileNameBlock() const;
  void setCustomFileNameBlock(FileNameBlock block);

  std::uint64_t countLimit() const { return countLimit_; }
  void setCountLimit(std::uint64_t limit) { countLimit_ = limit; }
  std::uint64_t costLimit() const { return costLimit_; }
  void setCostLimit(std::uint64_t limit) { costLimit_ = limit; }
  double ageLimit() const { return ageLimit_; }
  void setAgeLimit(double limit) { ageLimit_ = limit; }
  std::uint64_t freeDiskSpaceLimit() const { return freeDiskSpaceLimit_; }
  void setFreeDiskSpaceLimit(std::uint64_t limit) { freeDiskSpaceLimit_ = limit; }
  double autoTrimInterval() const { return autoTrimInterval_; }
  void setAutoTrimInterval(double interval) { autoTrimInterval_ = interval; }
  bool errorLogsEnabled();
  void setErrorLogsEnabled(bool enabled);

  // "<MVDiskCache: 0x...> (name:path)", or "(path)" when unnamed.
  std::string description() const override;
  std::string className() const override { return "MVDiskCache"; }

  struct Token {};
  MVDiskCache(Token, std::string path, std::uint64_t inlineThreshold,
              std::unique_ptr<MVKVStorage> storage);

 private:
  std::string filenameForKey(const std::string& key) const;
  void trimToCostPrivate(std::uint64_t cost);
  void trimToCountPrivate(std::uint64_t count);
  void trimToAgePrivate(double age);
  void trimToFreeDiskSpacePrivate(std::uint64_t targetFreeDiskSpace);
  void trimInBackground();
  static void scheduleTrim(const std::weak_ptr<MVDiskCache>& weak, double interval);
  void appWillTerminate();
  std::weak_ptr<MVDiskCache> weakSelf();
  // Runs `work` on the cache's queue with the cache, or with nullptr when
  // the cache was released before it ran.
  void runAsync(std::function<void(MVDiskCache* self)> work);

  const std::string path_;
  const std::uint64_t inlineThreshold_;
  const MVKVStorageType type_;
  // The storage's data folder, where values' files are written before the
  // lock is taken.
  const std::string dataPath_;
  std::mutex lock_;  // guards storage_
  std::unique_ptr<MVKVStorage> storage_;
  os::dispatch::QueuePtr queue_;

  std::atomic<std::uint64_t> countLimit_{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<std::uint64_t> costLimit_{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<double> ageLimit_{std::numeric_limits<double>::max()};
  std::atomic<std::uint64_t> freeDiskSpaceLimit_{0};
  std::atomic<double> autoTrimInterval_{60.0};

  mutable std::mutex propertyLock_;  // name and blocks
  std::string name_;
  ArchiveBlock archiveBlock_;
  UnarchiveBlock unarchiveBlock_;
  FileNameBlock fileNameBlock_;
};
