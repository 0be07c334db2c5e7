#include "os/dispatch/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/base/Date.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::testing {
namespace {

using namespace os::dispatch;

TEST(Clock, ManualClockStartsAtFixedDateAndFeedsBaseNow) {
  EXPECT_TRUE(isManualClock());
  EXPECT_DOUBLE_EQ(dispatch::now(), kManualClockStart);
  EXPECT_DOUBLE_EQ(os::now(), kManualClockStart);
  double media = mediaTime();
  advance(1.5);
  EXPECT_DOUBLE_EQ(dispatch::now(), kManualClockStart + 1.5);
  EXPECT_DOUBLE_EQ(os::Date::now().timeIntervalSince1970, kManualClockStart + 1.5);
  EXPECT_NEAR(mediaTime() - media, 1.5, 1e-9);
  useManualClock(1000);
  EXPECT_DOUBLE_EQ(dispatch::now(), 1000);
  EXPECT_GE(mediaTime(), media + 1.5);  // media time never goes back
}

TEST(Clock, RealClockRunsAndManualComesBack) {
  useRealClock();
  EXPECT_FALSE(isManualClock());
  double media = mediaTime();
  EXPECT_NEAR(dispatch::now(), os::Date::now().timeIntervalSince1970, 1.0);
  EXPECT_GE(mediaTime(), media);
  // In real mode the main run loop services the main queue with real timers.
  bool fired = false;
  mainQueue()->after(0.001, [&] {
    fired = true;
    stopMain();
  });
  runMain();
  EXPECT_TRUE(fired);
  useManualClock();
  EXPECT_TRUE(isManualClock());
  EXPECT_GE(mediaTime(), media);
}

// A program stopped while its main thread sleeps through its start-up (a
// launch pause) does not sleep on: a stop of the main loop, made before the
// sleep or from another thread during it, ends the sleep (an hour here: a
// sleep that ran on would hold the test until its time-out). The stop
// stays pending for the loop, which returns at once.
TEST(Clock, AStopOfTheMainLoopEndsTheMainThreadsSleep) {
  useRealClock();
  for (bool during : {false, true}) {
    EXPECT_FALSE(mainStopPending()) << during;
    std::thread stopper;
    if (during) {
      stopper = std::thread([] { stopMain(); });
    } else {
      stopMain();
    }
    sleepFor(3600);
    EXPECT_TRUE(mainStopPending()) << during;
    if (stopper.joinable()) stopper.join();
    runMain();
    EXPECT_FALSE(mainStopPending()) << during;
  }
  useManualClock();
}

TEST(Testing, RunMainUntilPumpsWorkArrivingFromARealThread) {
  std::atomic<int> delivered{0};
  std::thread sender([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::yield();
      mainQueue()->async([&] { delivered++; });
    }
  });
  EXPECT_TRUE(runMainUntil([&] { return delivered == 3; }));
  sender.join();
  EXPECT_FALSE(runMainUntil([] { return false; }, 0.05));
}

TEST(Testing, RunUntilDateOnMainAdvancesTheManualClock) {
  int fired = 0;
  mainQueue()->after(2, [&] { ++fired; });
  double start = dispatch::now();
  EXPECT_TRUE(RunLoop::mainRunLoop()->runUntilDate(Date{start + 3}));
  EXPECT_EQ(fired, 1);
  EXPECT_DOUBLE_EQ(dispatch::now(), start + 3);
}

TEST(Testing, DiscardDropsPendingWork) {
  int ran = 0;
  mainQueue()->async([&] { ++ran; });
  mainQueue()->after(1, [&] { ++ran; });
  discardPendingWork();
  advance(2);
  EXPECT_EQ(ran, 0);
}

TEST(Testing, MainOperationQueueRunsAgainAfterDiscard) {
  int ran = 0;
  OperationQueue::mainQueue()->addOperationWithBlock([&] { ++ran; });
  discardPendingWork();
  OperationQueue::mainQueue()->addOperationWithBlock([&] { ran += 10; });
  runUntilIdle();
  EXPECT_EQ(ran, 10);
  EXPECT_EQ(OperationQueue::mainQueue()->operationCount(), 0u);
}

}  // namespace
}  // namespace os::testing
