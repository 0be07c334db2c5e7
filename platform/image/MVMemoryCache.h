// MVMemoryCache: a thread-safe key-value cache in memory with least-recently
// used eviction bounded by entry count, total cost and entry age.
//
// Keys and values are os::Value (keys hashed and compared by value); nil keys
// and values are refused as the operations below say. One plain mutex guards
// the linked map (_MVLinkedMap) and its two release flags; limits, interval,
// the two notification flags are atomics read without it; name and blocks
// have a small lock of their own.
//
// Phases of an entry's life:
//   set         -> inserted at the head (or replaced and moved there); over
//                  the count limit the tail goes at once (one node only),
//                  over the cost limit a cost trim is queued on "com.tovalin.cache.memory"
//   get         -> moved to the head, time refreshed (containsObjectForKey
//                  doesn't touch recency)
//   trims       -> count, cost, age: from the tail, one node per lock hold,
//                  taking the lock by try-lock with 10 ms sleeps between
//                  attempts; removed values are disposed of by the release
//                  rule (see _MVLinkedMap.h)
//   auto-trim   -> every autoTrimInterval seconds (read when scheduling) on
//                  the low-priority global queue, holding the cache weakly:
//                  cost, count, age trims on the cache's serial queue
//   notifications -> memory warning / enter background: the block first,
//                  then removeAllObjects when the matching flag is set.
//
// Time is media time (monotonic seconds): os::dispatch::mediaTime() under the
// manual clock, the coarse monotonic clock (a few milliseconds' resolution)
// under the real one; each operation reads it at most once. Made only through
// init() (it keeps a weak reference to itself for the auto-trim).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "platform/image/_MVLinkedMap.h"

class MVMemoryCache : public os::Object {
 public:
  using CacheBlock = std::function<void(MVMemoryCache& cache)>;

  static constexpr const char* kQueueLabel = "com.tovalin.cache.memory";

  // A new cache with the defaults: no count, cost or age limit, auto-trim
  // every 5 s, both notification flags set, release asynchronously off the
  // main thread.
  static std::shared_ptr<MVMemoryCache> init();
  ~MVMemoryCache() override;

  // --- access ---
  bool containsObjectForKey(const os::Value& key) const;
  os::Value objectForKey(const os::Value& key);
  void setObject(const os::Value& object, const os::Value& key) { setObject(object, key, 0); }
  void setObject(const os::Value& object, const os::Value& key, std::uint64_t cost);
  void removeObjectForKey(const os::Value& key);
  void removeAllObjects();

  // --- trims (on the calling thread) ---
  void trimToCount(std::uint64_t count);
  void trimToCost(std::uint64_t cost);
  void trimToAge(double age);

  std::uint64_t totalCount() const;
  std::uint64_t totalCost() const;

  // --- release flags (kept by the linked map, under the lock) ---
  bool releaseOnMainThread() const;
  void setReleaseOnMainThread(bool flag);
  bool releaseAsynchronously() const;
  void setReleaseAsynchronously(bool flag);

  // --- limits and flags (plain atomics) ---
  std::uint64_t countLimit() const { return countLimit_; }
  void setCountLimit(std::uint64_t limit) { countLimit_ = limit; }
  std::uint64_t costLimit() const { return costLimit_; }
  void setCostLimit(std::uint64_t limit) { costLimit_ = limit; }
  double ageLimit() const { return ageLimit_; }
  void setAgeLimit(double limit) { ageLimit_ = limit; }
  double autoTrimInterval() const { return autoTrimInterval_; }
  void setAutoTrimInterval(double interval) { autoTrimInterval_ = interval; }
  bool shouldRemoveAllObjectsOnMemoryWarning() const { return removeOnMemoryWarning_; }
  void setShouldRemoveAllObjectsOnMemoryWarning(bool flag) { removeOnMemoryWarning_ = flag; }
  bool shouldRemoveAllObjectsWhenEnteringBackground() const { return removeOnBackground_; }
  void setShouldRemoveAllObjectsWhenEnteringBackground(bool flag) { removeOnBackground_ = flag; }

  // --- name and blocks (copied, atomic accessors) ---
  std::string name() const;
  void setName(std::string name);
  CacheBlock didReceiveMemoryWarningBlock() const;
  void setDidReceiveMemoryWarningBlock(CacheBlock block);
  CacheBlock didEnterBackgroundBlock() const;
  void setDidEnterBackgroundBlock(CacheBlock block);

  // "<MVMemoryCache: 0x...> (name)", or without " (name)" when unnamed.
  std::string description() const override;
  std::string className() const override { return "MVMemoryCache"; }

  struct Token {};
  explicit MVMemoryCache(Token);

 private:
  enum class TrimKind { Count, Cost, Age };
  void trim(TrimKind kind, std::uint64_t limit, double age);
  void trimInBackground();
  static void scheduleAutoTrim(const std::weak_ptr<MVMemoryCache>& weak, double interval);
  void appDidReceiveMemoryWarning();
  void appDidEnterBackground();

  // The lock and the map it guards on cache lines of their own, apart from
  // the object's header and reference counts.
  alignas(64) mutable std::mutex lock_;
  _MVLinkedMap lru_;
  os::dispatch::QueuePtr queue_;

  std::atomic<bool> removeOnMemoryWarning_{true};
  std::atomic<bool> removeOnBackground_{true};
  std::atomic<std::uint64_t> countLimit_{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<std::uint64_t> costLimit_{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<double> ageLimit_{std::numeric_limits<double>::max()};
  std::atomic<double> autoTrimInterval_{5.0};

  mutable std::mutex propertyLock_;  // name and blocks
  std::string name_;
  CacheBlock memoryWarningBlock_;
  CacheBlock enterBackgroundBlock_;
};
