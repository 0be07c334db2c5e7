// Locks: thin names over the standard library, plus a condition whose timed
// wait reads the dispatch clock.
#pragma once

#include <atomic>
#include <mutex>

#include "os/base/Date.h"

namespace os::dispatch {

using Lock = std::mutex;
using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::mutex>;
using RecursiveLockGuard = std::lock_guard<std::recursive_mutex>;
template <typename T>
using Atomic = std::atomic<T>;
using AtomicCounter = std::atomic<long>;

// A lock with a condition (lock, wait, signal, broadcast). Waits follow the
// dispatch rules: on the main thread they keep running main-queue work, and
// time-outs read the dispatch clock. Waiters may wake without a signal, so
// callers wait in a loop on their own predicate, with the lock held.
class Condition {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  // Called with the lock held; releases it while waiting.
  void wait();
  // Waits until signalled (true) or the clock reaches the date (false).
  bool waitUntilDate(Date limit);
  void signal();
  void broadcast();

 private:
  std::mutex mutex_;
  unsigned long generation_ = 0;  // guarded by the dispatch core
};

}  // namespace os::dispatch
