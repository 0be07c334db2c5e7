#include "os/dispatch/Group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/dispatch/Semaphore.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(Group, NotifyRunsOnceAllWorkHasLeft) {
  Group group;
  std::atomic<int> done{0};
  bool notified = false;
  for (int i = 0; i < 10; ++i) group.async(globalQueue(), [&] { done++; });
  group.enter();  // an answer still outstanding
  group.notify(mainQueue(), [&] {
    EXPECT_EQ(done, 10);
    notified = true;
  });
  os::testing::runUntilIdle();
  EXPECT_FALSE(notified);
  mainQueue()->after(1, [group] { group.leave(); });
  os::testing::advance(1);
  EXPECT_TRUE(notified);
}

TEST(Group, NotifyOnEmptyGroupRunsAndExtraLeaveIsIgnored) {
  Group group;
  int notified = 0;
  group.leave();  // unbalanced: logged, count stays 0
  group.notify(mainQueue(), [&] { ++notified; });
  os::testing::runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(group.wait(0));
}

TEST(Group, WaitOnMainRunsMainWorkAndTimesOutOnTheClock) {
  Group group;
  group.enter();
  mainQueue()->async([group] { group.leave(); });
  EXPECT_TRUE(group.wait(5));  // completes because main-queue work ran meanwhile

  Group stuck;
  stuck.enter();
  double before = now();
  EXPECT_FALSE(stuck.wait(2.5));
  EXPECT_NEAR(now() - before, 2.5, 1e-9);
}

TEST(Semaphore, WaitOnMainCompletesBecauseMainQueueWorkRan) {
  Semaphore done(0);
  // The worker's reply hops through the main queue before signalling.
  globalQueue()->async([done] { mainQueue()->async([done] { done.signal(); }); });
  EXPECT_TRUE(done.wait());
}

TEST(Semaphore, WaitTimesOutOnTheClockAndFiresTimersDueMeanwhile) {
  Semaphore sem(0);
  bool timerRan = false;
  mainQueue()->after(1, [&] { timerRan = true; });
  double before = now();
  EXPECT_FALSE(sem.wait(3));
  EXPECT_TRUE(timerRan);
  EXPECT_NEAR(now() - before, 3, 1e-9);
  // A signal from a timer ends a wait for ever.
  mainQueue()->after(2, [sem] { sem.signal(); });
  EXPECT_TRUE(sem.wait());
}

TEST(Semaphore, CountsAndGuardsAcrossWorkers) {
  Semaphore lock(1);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  Group group;
  for (int i = 0; i < 16; ++i) {
    group.async(globalQueue(), [&, lock] {
      lock.wait();
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::yield();
      inside.fetch_sub(1);
      lock.signal();
    });
  }
  EXPECT_TRUE(group.wait());
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(lock.wait(0));
  EXPECT_FALSE(lock.wait(0));
}

TEST(Semaphore, WorkerWaitWithTimeOutEndsWhenClockAdvances) {
  Semaphore never(0);
  std::atomic<int> result{-1};
  globalQueue()->async([&, never] { result = never.wait(2) ? 1 : 0; });
  os::testing::runUntilIdle();  // the blocked worker doesn't count as busy
  EXPECT_EQ(result, -1);
  os::testing::advance(2);  // advance waits until the woken worker has finished
  EXPECT_EQ(result, 0);
}

TEST(Semaphore, MainWaitDuringExternalActivityWaitsForTheRealReply) {
  Semaphore reply(0);
  std::atomic<bool> waiting{false};
  beginExternalActivity();  // a request is on the wire
  double before = now();
  std::thread network([reply, &waiting] {
    while (!waiting) std::this_thread::yield();
    reply.signal();
    endExternalActivity();
  });
  // Runs inside the wait below: the reply can only come after the wait began.
  mainQueue()->async([&] { waiting = true; });
  EXPECT_TRUE(reply.wait(5));  // not timed out by moving the manual clock
  EXPECT_DOUBLE_EQ(now(), before);
  network.join();
}

// A bound taken before the work was handed on counts from then: a waiter
// held up past it ends at once, and one that starts late ends when the
// clock reaches the bound rather than a time-out after its start.
TEST(Semaphore, WaitUntilCountsFromTheDeadlineNotFromTheWaitsStart) {
  Semaphore never(0);
  const double passed = mediaTime() + 2;
  os::testing::advance(3);  // the waiter held up past its bound
  const double before = now();
  EXPECT_FALSE(never.waitUntil(passed));
  EXPECT_DOUBLE_EQ(now(), before);

  std::atomic<int> result{-1};
  const double bound = mediaTime() + 2;
  os::testing::advance(1.5);
  globalQueue()->async([&, never] { result = never.waitUntil(bound) ? 1 : 0; });
  os::testing::runUntilIdle();
  EXPECT_EQ(result, -1);
  os::testing::advance(0.5);  // the bound: half a second into the wait
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace os::dispatch
