/*
 * Checks dispatch queues for order, timing, targets, sync, suspension and waiting. The test body
 * acts as the main thread, so main-queue work runs only while a test pumps it or blocks in a wait.
 * Delays follow a clock that advance() moves, which lets tests state exact times. Blocks on
 * workers report through atomics or a Trace.
 */
#include "os/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/dispatch/DispatchTestSupport_test.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

using testsupport::Trace;

TEST(Queue, MainQueueWorkRunsInOrderOnlyWhenPumped) {
  Trace trace;
  for (int i = 0; i < 5; ++i) mainQueue()->async([&, i] { trace.add(std::to_string(i)); });
  EXPECT_TRUE(trace.get().empty());
  os::testing::runUntilIdle();
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST(Queue, AfterFiresInTimeOrderThenPostingOrder) {
  Trace trace;
  auto main = mainQueue();
  // Two blocks share the due time 2.0, so only the order of posting can place "b@2" before "c@2".
  main->after(2.0, [&] { trace.add("b@2"); });
  main->after(1.0, [&] { trace.add("a@1"); });
  main->after(2.0, [&] { trace.add("c@2"); });
  main->after(0, [&] { trace.add("now"); });
  os::testing::advance(0.5);
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"now"}));
  // The steps add up to 0.5 + 1.5 = 2.0, so work due exactly at the end of a step must run as
  // well.
  os::testing::advance(1.5);
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"now", "a@1", "b@2", "c@2"}));
}

TEST(Queue, AdvanceRunsEachItemAtItsOwnTime) {
  std::vector<double> seen;
  double start = mediaTime();
  auto main = mainQueue();
  for (double d : {0.25, 1.0, 0.75}) main->after(d, [&] { seen.push_back(mediaTime() - start); });
  // Work scheduled while advancing, due within the step, runs in the same advance.
  main->after(0.5, [&] { main->after(0.1, [&] { seen.push_back(mediaTime() - start); }); });
  os::testing::advance(2);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NEAR(seen[0], 0.25, 1e-9);
  // The block run at 0.5 adds a delay of 0.1, giving 0.6. The delay counts from the moment that
  // block runs, not from the end of the step.
  EXPECT_NEAR(seen[1], 0.6, 1e-9);
  EXPECT_NEAR(seen[2], 0.75, 1e-9);
  EXPECT_NEAR(seen[3], 1.0, 1e-9);
  // The clock goes on to the end of the step, although the last item was due at 1.0.
  EXPECT_NEAR(mediaTime() - start, 2.0, 1e-9);
}

TEST(Queue, SerialQueueRunsOneAtATimeInOrder) {
  auto q = makeSerialQueue("test.serial");
  Trace trace;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i) {
    q->async([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      EXPECT_TRUE(q->isCurrent());
      EXPECT_FALSE(isMainThread());
      trace.add(std::to_string(i));
      inside.fetch_sub(1);
    });
  }
  os::testing::runUntilIdle();
  auto items = trace.get();
  ASSERT_EQ(items.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(items[i], std::to_string(i));
  EXPECT_FALSE(overlapped);
  // The test's own thread isn't running any work of q, so q isn't current here.
  EXPECT_FALSE(q->isCurrent());
  EXPECT_EQ(q->label(), "test.serial");
}

// A serial and a concurrent queue share one serial target, so none of their 40 blocks may overlap,
// and the target counts as current in each.
TEST(Queue, TargetQueueSerialisesAndIsCurrent) {
  auto target = makeSerialQueue("test.target");
  auto a = makeSerialQueue("test.a", target, QoS::Utility);
  auto b = makeConcurrentQueue("test.b", target);
  EXPECT_EQ(a->qos(), QoS::Utility);
  EXPECT_EQ(a->target(), target);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false}, targetCurrent{true};
  auto work = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    if (!target->isCurrent()) targetCurrent = false;
    // Gives other threads a chance to enter, so that an overlap would be more likely to show.
    std::this_thread::yield();
    inside.fetch_sub(1);
  };
  for (int i = 0; i < 20; ++i) {
    a->async(work);
    b->async(work);
  }
  os::testing::runUntilIdle();
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(targetCurrent);
}

TEST(Queue, WorkerAfterRunsOnWorkerWhenClockReachesIt) {
  auto q = makeSerialQueue("test.after");
  std::atomic<int> ran{0};
  // Starts as true, so the last check fails unless the block has run on a worker.
  std::atomic<bool> onMain{true};
  q->after(3, [&] {
    onMain = isMainThread();
    ran++;
  });
  os::testing::advance(2.9);
  EXPECT_EQ(ran, 0);
  os::testing::advance(0.1);  // advance waits for the worker to finish
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(onMain);
}

TEST(Queue, WorkerHopsToMainAndBackWithinOneRunUntilIdle) {
  Trace trace;
  auto worker = globalQueue(Priority::Low);
  worker->async([&] {
    trace.add("worker");
    mainQueue()->async([&] {
      trace.add("main");
      globalQueue()->async([&] { trace.add("worker again"); });
    });
  });
  // One call must follow the whole chain, since each block is queued only when the one before it
  // runs.
  os::testing::runUntilIdle();
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"worker", "main", "worker again"}));
}

// Main waits for q while q's work waits for main. It ends only because a wait on the main thread
// keeps running main-queue work.
TEST(Queue, SyncOnMainFromWorkerRunsWhileMainWaits) {
  std::atomic<bool> ranOnMain{false};
  auto q = makeSerialQueue("test.sync");
  // The main thread blocks in sync() on q; q's work does a sync() back onto main.
  q->sync([&] { mainQueue()->sync([&] { ranOnMain = isMainThread(); }); });
  EXPECT_TRUE(ranOnMain);
}

TEST(Queue, SyncOnOwnQueueAndOnMainFromMainRunAtOnce) {
  int ran = 0;
  mainQueue()->sync([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  auto q = makeSerialQueue("test.reentrant");
  // The outer call waits for a worker; the inner one finds q current and runs directly. Each
  // sync() returns after its block, so a plain int is enough.
  q->sync([&] { q->sync([&] { ++ran; }); });
  EXPECT_EQ(ran, 2);
  globalQueue()->sync([&] {
    EXPECT_TRUE(globalQueue()->isCurrent());
    ++ran;
  });
  EXPECT_EQ(ran, 3);
}

TEST(Queue, SuspendedQueueHoldsWorkAndDoesNotStallAdvance) {
  auto q = makeSerialQueue("test.suspended");
  std::atomic<int> ran{0};
  // Suspended before the block is added, so the block is held outside the busy total and advance()
  // can return without it.
  q->suspend();
  q->async([&] { ran++; });
  os::testing::advance(1);
  EXPECT_EQ(ran, 0);
  q->resume();
  os::testing::runUntilIdle();
  EXPECT_EQ(ran, 1);
}

TEST(Queue, EmptyBlocksAreIgnoredAndCurrentQueueIsReported) {
  // Empty blocks are dropped on entry; the advance below would reach the delayed one if it had
  // been scheduled.
  mainQueue()->async(nullptr);
  globalQueue()->after(1, nullptr);
  os::testing::advance(1);
  EXPECT_EQ(currentQueue(), mainQueue());
  auto q = makeSerialQueue("test.current");
  QueuePtr seen;
  // Written on a worker, but sync() returns only after the block has ended, so the read below sees
  // the value.
  q->sync([&] { seen = currentQueue(); });
  EXPECT_EQ(seen, q);
}

TEST(Queue, OnceRunsOnce) {
  OnceFlag flag;
  std::atomic<int> count{0};
  for (int i = 0; i < 8; ++i) globalQueue()->async([&] { once(flag, [&] { count++; }); });
  os::testing::runUntilIdle();
  // The ninth call, made after the eight workers are done, must also find the flag used.
  once(flag, [&] { count++; });
  EXPECT_EQ(count, 1);
}

TEST(Queue, ExternalWaitDoesNotHoldUpRunUntilIdle) {
  std::atomic<bool> release{false}, finished{false};
  globalQueue()->async([&] {
    // Without this, runUntilIdle() would wait for a worker that itself waits for release, which is
    // set only after that call returns.
    ExternalWait wait;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  os::testing::runUntilIdle();  // returns although the worker is still waiting
  release = true;
  // Idle no longer implies that the worker is done, so the test waits for the flag itself.
  EXPECT_TRUE(os::testing::runMainUntil([&] { return finished.load(); }));
}

}  // namespace
}  // namespace os::dispatch
