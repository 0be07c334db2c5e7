#include "platform/image/MVMemoryCache.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "os/base/Describe.h"
#include "os/dispatch/Clock.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"

namespace {

// The wait between two attempts of a trim to take a busy lock.
constexpr auto kTrimRetryDelay = std::chrono::microseconds(10000);

double coarseMonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The coarse clock's distance to media time under the real clock, worked out
// again after the manual clock was in use (media time then goes on from where
// the manual clock left it).
std::atomic<double> gCoarseToMedia{0};
std::atomic<bool> gCoarseToMediaStale{true};

// The time stamp of an entry's last write or read, and the "now" of the age
// trim: media time. An age limit counts in seconds, so under the real clock
// the kernel's coarse monotonic clock serves (a tick's resolution, read
// without the hardware counter, which cost a third of a lookup), put on the
// media clock's scale. Under the manual clock (tests) it is the media clock
// itself, exact.
double entryTime() {
  if (os::dispatch::isManualClock()) {
    gCoarseToMediaStale.store(true, std::memory_order_relaxed);
    return os::dispatch::mediaTime();
  }
  if (gCoarseToMediaStale.load(std::memory_order_relaxed) &&
      gCoarseToMediaStale.exchange(false, std::memory_order_relaxed)) {
    gCoarseToMedia.store(os::dispatch::mediaTime() - coarseMonotonicSeconds(),
                         std::memory_order_relaxed);
  }
  return coarseMonotonicSeconds() + gCoarseToMedia.load(std::memory_order_relaxed);
}

// Whether a value to store is the one a node holds already, so that
// keeping the held one changes nothing: the same payload, or the same
// Boolean or integer. Doubles and dates are left out (0 and -0 are equal
// yet different values).
bool sameHeldValue(const os::Value& held, const os::Value& object) {
  return !object.isDouble() && !object.isDate() && held.isIdenticalTo(object);
}

}  // namespace

std::shared_ptr<MVMemoryCache> MVMemoryCache::init() {
  auto cache = std::make_shared<MVMemoryCache>(Token{});
  std::weak_ptr<MVMemoryCache> weak = cache;
  auto& center = os::foundation::NotificationCenter::defaultCenter();
  center.addObserver(cache, os::ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
                     [weak](const os::foundation::Notification&) {
                       if (auto self = weak.lock()) self->appDidReceiveMemoryWarning();
                     });
  center.addObserver(cache, os::ui::kApplicationDidEnterBackgroundNotification, nullptr,
                     [weak](const os::foundation::Notification&) {
                       if (auto self = weak.lock()) self->appDidEnterBackground();
                     });
  scheduleAutoTrim(weak, cache->autoTrimInterval());
  return cache;
}

MVMemoryCache::MVMemoryCache(Token) : queue_(os::dispatch::makeSerialQueue(kQueueLabel)) {}

MVMemoryCache::~MVMemoryCache() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  _MVLinkedMap::Dictionary old;
  bool async, onMain;
  {
    std::lock_guard<std::mutex> guard(lock_);
    old = lru_.removeAll();
    async = lru_._releaseAsynchronously;
    onMain = lru_._releaseOnMainThread;
  }
  if (!old.empty()) _MVLinkedMap::dispose(async, onMain, std::move(old));
}

// --- auto-trim and notifications -------------------------------------------------

void MVMemoryCache::scheduleAutoTrim(const std::weak_ptr<MVMemoryCache>& weak, double interval) {
  os::dispatch::globalQueue(os::dispatch::Priority::Low)->after(interval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->trimInBackground();
    scheduleAutoTrim(weak, self->autoTrimInterval());
  });
}

void MVMemoryCache::trimInBackground() {
  std::weak_ptr<MVMemoryCache> weak = std::static_pointer_cast<MVMemoryCache>(shared_from_this());
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->trimToCost(self->costLimit());
    self->trimToCount(self->countLimit());
    self->trimToAge(self->ageLimit());
  });
}

void MVMemoryCache::appDidReceiveMemoryWarning() {
  if (auto block = didReceiveMemoryWarningBlock()) block(*this);
  if (shouldRemoveAllObjectsOnMemoryWarning()) removeAllObjects();
}

void MVMemoryCache::appDidEnterBackground() {
  if (auto block = didEnterBackgroundBlock()) block(*this);
  if (shouldRemoveAllObjectsWhenEnteringBackground()) removeAllObjects();
}

// --- access -----------------------------------------------------------------------

bool MVMemoryCache::containsObjectForKey(const os::Value& key) const {
  if (key.isNil()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return lru_.contains(key);
}

os::Value MVMemoryCache::objectForKey(const os::Value& key) {
  if (key.isNil()) return os::Value();
  std::lock_guard<std::mutex> guard(lock_);
  _MVLinkedMapNode* node = lru_.find(key);
  if (!node) return os::Value();
  node->_time = entryTime();
  lru_.bringNodeToHead(node);
  return node->_value;
}

void MVMemoryCache::setObject(const os::Value& object, const os::Value& key, std::uint64_t cost) {
  if (key.isNil()) return;
  if (object.isNil()) {
    removeObjectForKey(key);
    return;
  }
  _MVLinkedMap::NodePtr evicted;
  bool async = false, onMain = false;
  // The replaced value too is only dropped after the lock is released.
  os::Value replaced;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const double now = entryTime();
    if (_MVLinkedMapNode* node = lru_.find(key)) {
      lru_._totalCost -= node->_cost;
      lru_._totalCost += cost;
      node->_cost = cost;
      node->_time = now;
      // The value already held (the same object, string, number ...) stays:
      // swapping it for itself would only count its references up and down
      // again, two atomic operations that cost as much as the lookup.
      if (!sameHeldValue(node->_value, object)) {
        replaced = std::move(node->_value);
        node->_value = object;
      }
      lru_.bringNodeToHead(node);
    } else {
      lru_.insertNodeAtHead(key, object, cost, now);
    }
    if (lru_._totalCost > costLimit()) {
      std::weak_ptr<MVMemoryCache> weak =
          std::static_pointer_cast<MVMemoryCache>(shared_from_this());
      queue_->async([weak] {
        if (auto self = weak.lock()) self->trimToCost(self->costLimit());
      });
    }
    if (lru_._totalCount > countLimit()) {
      evicted = lru_.removeTailNode();
      async = lru_._releaseAsynchronously;
      onMain = lru_._releaseOnMainThread;
    }
  }
  if (evicted) _MVLinkedMap::dispose(async, onMain, std::move(evicted));
}

void MVMemoryCache::removeObjectForKey(const os::Value& key) {
  if (key.isNil()) return;
  _MVLinkedMap::NodePtr removed;
  bool async = false, onMain = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    _MVLinkedMapNode* node = lru_.find(key);
    if (!node) return;
    removed = lru_.removeNode(node);
    async = lru_._releaseAsynchronously;
    onMain = lru_._releaseOnMainThread;
  }
  if (removed) _MVLinkedMap::dispose(async, onMain, std::move(removed));
}

void MVMemoryCache::removeAllObjects() {
  _MVLinkedMap::Dictionary old;
  bool async, onMain;
  {
    std::lock_guard<std::mutex> guard(lock_);
    old = lru_.removeAll();
    async = lru_._releaseAsynchronously;
    onMain = lru_._releaseOnMainThread;
  }
  if (!old.empty()) _MVLinkedMap::dispose(async, onMain, std::move(old));
}

// --- trims ------------------------------------------------------------------------

void MVMemoryCache::trimToCount(std::uint64_t count) {
  if (count == 0) {
    removeAllObjects();
    return;
  }
  trim(TrimKind::Count, count, 0);
}

void MVMemoryCache::trimToCost(std::uint64_t cost) { trim(TrimKind::Cost, cost, 0); }

void MVMemoryCache::trimToAge(double age) { trim(TrimKind::Age, 0, age); }

void MVMemoryCache::trim(TrimKind kind, std::uint64_t limit, double age) {
  const double now = entryTime();
  // Within the limit? Called with the lock held.
  auto within = [&] {
    switch (kind) {
      case TrimKind::Count:
        return lru_._totalCount <= limit;
      case TrimKind::Cost:
        return lru_._totalCost <= limit;
      case TrimKind::Age:
        return !lru_._tail || now - lru_._tail->_time <= age;
    }
    return true;
  };
  const bool empties = kind == TrimKind::Age ? age <= 0 : limit == 0;
  _MVLinkedMap::Dictionary old;
  bool async = false, onMain = false, finish = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (empties) {
      old = lru_.removeAll();
      async = lru_._releaseAsynchronously;
      onMain = lru_._releaseOnMainThread;
      finish = true;
    } else {
      finish = within();
    }
  }
  if (!old.empty()) _MVLinkedMap::dispose(async, onMain, std::move(old));
  if (finish) return;

  std::vector<_MVLinkedMap::NodePtr> holder;
  while (!finish) {
    if (lock_.try_lock()) {
      if (!within()) {
        if (auto node = lru_.removeTailNode()) holder.push_back(std::move(node));
      } else {
        finish = true;
      }
      onMain = lru_._releaseOnMainThread;
      lock_.unlock();
    } else {
      std::this_thread::sleep_for(kTrimRetryDelay);
    }
  }
  _MVLinkedMap::disposeTrimmed(onMain, std::move(holder));
}

std::uint64_t MVMemoryCache::totalCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lru_._totalCount;
}

std::uint64_t MVMemoryCache::totalCost() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lru_._totalCost;
}

// --- properties -------------------------------------------------------------------

bool MVMemoryCache::releaseOnMainThread() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lru_._releaseOnMainThread;
}

void MVMemoryCache::setReleaseOnMainThread(bool flag) {
  std::lock_guard<std::mutex> guard(lock_);
  lru_._releaseOnMainThread = flag;
}

bool MVMemoryCache::releaseAsynchronously() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lru_._releaseAsynchronously;
}

void MVMemoryCache::setReleaseAsynchronously(bool flag) {
  std::lock_guard<std::mutex> guard(lock_);
  lru_._releaseAsynchronously = flag;
}

std::string MVMemoryCache::name() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  return name_;
}

void MVMemoryCache::setName(std::string name) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  name_ = std::move(name);
}

MVMemoryCache::CacheBlock MVMemoryCache::didReceiveMemoryWarningBlock() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  return memoryWarningBlock_;
}

void MVMemoryCache::setDidReceiveMemoryWarningBlock(CacheBlock block) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  memoryWarningBlock_ = std::move(block);
}

MVMemoryCache::CacheBlock MVMemoryCache::didEnterBackgroundBlock() const {
  std::lock_guard<std::mutex> guard(propertyLock_);
  return enterBackgroundBlock_;
}

void MVMemoryCache::setDidEnterBackgroundBlock(CacheBlock block) {
  std::lock_guard<std::mutex> guard(propertyLock_);
  enterBackgroundBlock_ = std::move(block);
}

std::string MVMemoryCache::description() const {
  std::string n = name();
  auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
  if (n.empty()) return os::format("<%@: %p>", className(), address);
  return os::format("<%@: %p> (%@)", className(), address, n);
}
