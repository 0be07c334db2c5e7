/*
 * Exercises the condition between a worker and the waiting thread and on the test clock, then the
 * lock aliases under nesting and contention.
 */
#include "os/dispatch/Locks.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Group.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(Condition, WaitEndsOnSignalFromAWorker) {
  Condition condition;
  bool ready = false;
  globalQueue()->async([&] {
    condition.lock();
    ready = true;
    condition.signal();
    condition.unlock();
  });
  // Held from the check of ready until the wait releases it, so the worker can't set the flag and
  // signal between the two.
  condition.lock();
  while (!ready) condition.wait();
  condition.unlock();
  EXPECT_TRUE(ready);
}

TEST(Condition, TimedWaitTimesOutOnTheManualClock) {
  Condition condition;
  double start = now();
  condition.lock();
  EXPECT_FALSE(condition.waitUntilDate(Date{start + 4}));
  condition.unlock();
  EXPECT_NEAR(now() - start, 4, 1e-9);
}

TEST(Locks, RecursiveLockAndTryLock) {
  RecursiveLock recursive;
  {
    RecursiveLockGuard outer(recursive);
    RecursiveLockGuard inner(recursive);
  }
  Lock lock;
  ASSERT_TRUE(lock.try_lock());
  std::atomic<bool> otherGotIt{true};
  Group group;
  // Tried from a worker because try_lock on a std::mutex the calling thread already owns is
  // undefined behaviour.
  group.async(globalQueue(), [&] { otherGotIt = lock.try_lock(); });
  group.wait();
  EXPECT_FALSE(otherGotIt);
  lock.unlock();
  AtomicCounter counter{0};
  for (int i = 0; i < 100; ++i) group.async(globalQueue(), [&] { counter++; });
  // The group is empty again after the first wait, so it can be reused for the hundred increments.
  group.wait();
  EXPECT_EQ(counter, 100);
}

}  // namespace
}  // namespace os::dispatch
