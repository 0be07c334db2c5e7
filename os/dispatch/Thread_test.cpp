#include "os/dispatch/Thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "os/base/Date.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Semaphore.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(Thread, RunLoopThreadStaysAliveAndRunsPerformsInOrder) {
  auto thread = Thread::makeRunLoopThread("test.network", QoS::Background);
  EXPECT_EQ(thread->name(), "test.network");
  EXPECT_EQ(thread->qualityOfService(), QoS::Background);
  std::string order;  // touched only on the thread, read after runUntilIdle
  std::atomic<bool> onThread{true};
  for (char c : std::string("abc")) {
    thread->perform([&, c] {
      order += c;
      if (Thread::currentThread() != thread || isMainThread()) onThread = false;
    });
  }
  os::testing::runUntilIdle();
  EXPECT_EQ(order, "abc");
  EXPECT_TRUE(onThread);
  EXPECT_TRUE(thread->isExecuting());
  // Still alive later; a waiting perform returns after the work ran.
  os::testing::advance(10);
  int value = 0;
  thread->perform([&] { value = 42; }, true);
  EXPECT_EQ(value, 42);
}

TEST(Thread, PlainThreadRunsBodyAndFinishes) {
  std::atomic<bool> ran{false};
  auto thread = Thread::make("test.plain", [&] { ran = true; });
  EXPECT_FALSE(thread->isExecuting());
  thread->start();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return thread->isFinished(); }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Thread::isMainThread());
  EXPECT_EQ(Thread::currentThread()->runLoop(), RunLoop::mainRunLoop());
}

TEST(Thread, PerformFromThreadBackToMainWithWait) {
  auto thread = Thread::makeRunLoopThread("test.hop");
  std::atomic<bool> ranOnMain{false};
  // The main thread waits for the thread, which waits for the main thread.
  thread->perform([&] { mainQueue()->sync([&] { ranOnMain = isMainThread(); }); }, true);
  EXPECT_TRUE(ranOnMain);
}

// How many times a thread of this process has gone to sleep.
long sleepsOfThread(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "voluntary_ctxt_switches:") {
      status >> value;
      break;
    }
  }
  return value;
}

// A thread's run loop with nothing to do sleeps through what wakes the other
// waits (a semaphore's signals here, an operation's end, a group's): only a
// post to its loop, its stop or a move of the clock can give it work.
TEST(Thread, AnIdleRunLoopSleepsThroughTheSignalsOfOtherWaits) {
  auto thread = Thread::makeRunLoopThread("test.idle");
  long tid = 0;
  thread->perform([&] { tid = static_cast<long>(syscall(SYS_gettid)); }, true);
  ASSERT_GT(tid, 0);
  const long before = sleepsOfThread(tid);
  ASSERT_GE(before, 0);
  Semaphore semaphore;
  constexpr int kSignals = 2000;
  std::thread taker([&] {
    for (int i = 0; i < kSignals; ++i) semaphore.wait();
  });
  for (int i = 0; i < kSignals; ++i) semaphore.signal();
  taker.join();
  // A few for the end of the perform above; one per signal before.
  EXPECT_LT(sleepsOfThread(tid) - before, 20);
  int value = 0;
  thread->perform([&] { value = 1; }, true);
  EXPECT_EQ(value, 1);
}

// A run of a thread's loop inside its own work ends at its date when the
// (manual) clock passes it, and at once when the loop is stopped.
TEST(Thread, ARunOfAThreadsLoopEndsAtItsDateAndAtItsStop) {
  auto thread = Thread::makeRunLoopThread("test.nested");
  std::atomic<int> ended{0};
  const double start = now();
  thread->perform([&] {
    RunLoop::currentRunLoop()->runUntilDate(Date{start + 5});
    ended = 1;
  });
  os::testing::advance(4);
  EXPECT_EQ(ended, 0);
  os::testing::advance(2);
  EXPECT_TRUE(os::testing::runMainUntil([&] { return ended == 1; }));

  std::atomic<bool> started{false};
  thread->perform([&] {
    started = true;
    RunLoop::currentRunLoop()->runUntilDate(Date{start + 1000});
    ended = 2;
  });
  // A stop made before the run starts is taken by the run.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return started.load(); }));
  EXPECT_EQ(ended, 1);
  thread->runLoop()->stop();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return ended == 2; }));
}

}  // namespace
}  // namespace os::dispatch
