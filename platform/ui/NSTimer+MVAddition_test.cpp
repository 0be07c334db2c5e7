/*
 * Checks the timer helpers of NSTimer_MVAddition on a clock the tests advance by hand, so a fire
 * can be placed to a hundredth of a second. The tests schedule a timer, pause, resume or
 * invalidate it, advance the clock and count how often the block ran.
 */
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "platform/ui/NSTimer+MVAddition.h"

using os::dispatch::TimerPtr;
using os::testing::advance;

namespace {

// On the test's clock the timer fires at 1 s, stays silent through the pause, and fires at 101 s
// on resume and at 102 s. The 100 paused seconds bring a single fire, not a backlog. Resumed with
// 0.5, it fires next at 102.5 s.
TEST(NSTimerMVAdditionTest, PauseAndResume) {
  int fires = 0;
  auto timer = NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(
      1.0, true, [&](const TimerPtr&) { ++fires; });
  advance(1);
  EXPECT_EQ(fires, 1);
  NSTimer_MVAddition::pause(timer);
  advance(100);
  EXPECT_EQ(fires, 1);
  NSTimer_MVAddition::resume(timer);
  advance(0);
  EXPECT_EQ(fires, 2);  // due now
  advance(1);
  EXPECT_EQ(fires, 3);  // the interval goes on from there
  NSTimer_MVAddition::pause(timer);
  NSTimer_MVAddition::resumeWithTimeInterval(timer, 0.5);
  advance(0.49);
  EXPECT_EQ(fires, 3);
  advance(0.01);
  EXPECT_EQ(fires, 4);
  // The repeating block refers to the local counter, so the timer must stop before the test
  // returns.
  timer->invalidate();
}

TEST(NSTimerMVAdditionTest, InvalidatedTimersAreLeftAlone) {
  int fires = 0;
  auto timer = NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(
      1.0, true, [&](const TimerPtr&) { ++fires; });
  timer->invalidate();
  NSTimer_MVAddition::resume(timer);
  NSTimer_MVAddition::resumeWithTimeInterval(timer, 0.5);
  NSTimer_MVAddition::pause(timer);
  NSTimer_MVAddition::pause(nullptr);
  // Two seconds outlast both the 1.0 interval and the 0.5 delay, so a revived timer would show up
  // in the count.
  advance(2);
  EXPECT_EQ(fires, 0);
  EXPECT_FALSE(timer->isValid());
}

TEST(NSTimerMVAdditionTest, BlockTimerHoldsOnlyItsBlock) {
  struct Owner {
    int ticks = 0;
  };
  auto owner = std::make_shared<Owner>();
  std::weak_ptr<Owner> weak = owner;
  TimerPtr seen;
  auto timer = NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(
      0.5, true, [weak, &seen](const TimerPtr& t) {
        seen = t;
        if (auto o = weak.lock()) ++o->ticks;
      });
  // The block travels as the timer's user info.
  EXPECT_TRUE(timer->userInfo().object());
  advance(1);
  EXPECT_EQ(owner->ticks, 2);
  EXPECT_EQ(seen, timer);
  owner.reset();
  EXPECT_TRUE(weak.expired());  // the timer did not keep the owner
  // The repeating timer still runs here with its owner gone; the block then finds the weak pointer
  // empty and skips the tick.
  advance(1);
  timer->invalidate();

  // A one-shot timer fires once; a timer without a block fires nothing.
  int once = 0;
  NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(0.1, false,
                                                        [&](const TimerPtr&) { ++once; });
  auto empty = NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(0.1, false, nullptr);
  EXPECT_TRUE(empty->userInfo().isNil());
  advance(1);
  EXPECT_EQ(once, 1);
  NSTimer_MVAddition::timeFired(empty);
  NSTimer_MVAddition::timeFired(nullptr);
}

}  // namespace
