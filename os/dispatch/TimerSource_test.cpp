/*
 * Tests timer sources on the manual clock of os::testing: a repeating source, suspension, and a
 * one-shot that is moved. The tests step the clock with advance() and then compare the number of
 * fires.
 */
#include "os/dispatch/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(TimerSource, CountdownFiresAtOnceThenEverySecondUntilCancelled) {
  // The countdown pattern: start now, every 1 s, no leeway, on a global queue.
  auto source = TimerSource::make(globalQueue());
  // Atomic because the handlers run on a global queue while the test reads the values.
  std::atomic<int> ticks{0};
  std::atomic<bool> cancelled{false};
  source->setTimer(0, 1, 0);
  source->setEventHandler([&] {
    if (++ticks == 4) source->cancel();
  });
  source->setCancelHandler([&] { cancelled = true; });
  os::testing::advance(5);
  EXPECT_EQ(ticks, 0);  // made suspended
  source->resume();
  os::testing::runUntilIdle();
  EXPECT_EQ(ticks, 1);
  os::testing::advance(2);
  EXPECT_EQ(ticks, 3);
  // The fourth tick cancels the source from inside its own handler, when the fifth is already
  // booked.
  os::testing::advance(10);
  EXPECT_EQ(ticks, 4);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(source->isCancelled());
}

TEST(TimerSource, SuspendHoldsFiresAndResumeDeliversOneAtOnce) {
  auto source = TimerSource::make(mainQueue());
  int ticks = 0;
  source->setTimer(1, 1, 0.1);
  EXPECT_DOUBLE_EQ(source->leeway(), 0.1);
  source->setEventHandler([&] { ++ticks; });
  source->resume();
  os::testing::advance(2);
  EXPECT_EQ(ticks, 2);
  source->suspend();
  // Five grid points pass here (t = 3 to 7), yet resume() brings one fire.
  os::testing::advance(5);
  EXPECT_EQ(ticks, 2);
  source->resume();
  os::testing::runUntilIdle();
  EXPECT_EQ(ticks, 3);
  source->cancel();
  os::testing::advance(5);
  EXPECT_EQ(ticks, 3);
}

TEST(TimerSource, OneShotAndRescheduling) {
  auto source = TimerSource::make(mainQueue());
  int ticks = 0;
  source->setEventHandler([&] { ++ticks; });
  source->setTimer(2, kForever);
  source->resume();
  os::testing::advance(1);
  source->setTimer(3, 0);  // moved: now due 3 s from here
  // Now t = 3.5: past the first due time of 2, short of the new one at 1 + 3 = 4.
  os::testing::advance(2.5);
  EXPECT_EQ(ticks, 0);
  os::testing::advance(0.5);
  EXPECT_EQ(ticks, 1);
  os::testing::advance(10);
  EXPECT_EQ(ticks, 1);
  source->resume();  // unbalanced: ignored
  source->cancel();
}

}  // namespace
}  // namespace os::dispatch
