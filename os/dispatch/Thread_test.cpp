#include "os/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace os::dispatch
