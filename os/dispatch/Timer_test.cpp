/*
 * Tests run-loop timers and delayed performs on the manual clock of os::testing. A test schedules
 * work, moves the clock with advance() and checks what ran, in what order or how often; sleepFor()
 * moves the clock without running anything. Handlers capture the test's locals by reference, so
 * repeating timers are invalidated before a test returns.
 */
#include "os/dispatch/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "os/dispatch/DisplayLink.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"

namespace os::dispatch {
namespace {

using Trace = std::vector<std::string>;

TEST(Timer, MainQueueTimersPerformsAndOperationsShareOneOrder) {
  Trace trace;
  // Its address is the identity of the perform's target; its value is not used.
  int target = 0;
  // All fall due at t = 1, in the order they were scheduled.
  Timer::scheduledTimerWithTimeInterval(1, false,
                                        [&](const TimerPtr&) { trace.push_back("timer"); });
  mainQueue()->after(1, [&] { trace.push_back("after"); });
  performSelector(&target, "tick", Value(), 1, [&] { trace.push_back("perform"); });
  mainQueue()->after(1, [&] {
    trace.push_back("after2");
    // Queued now: behind everything already queued at this moment.
    OperationQueue::mainQueue()->addOperationWithBlock([&] { trace.push_back("operation"); });
    mainQueue()->async([&] { trace.push_back("async"); });
  });
  // Due earlier: runs first although scheduled last.
  Timer::scheduledTimerWithTimeInterval(0.5, false,
                                        [&](const TimerPtr&) { trace.push_back("early"); });
  // One step passes both due times; it runs the work in due order, along with what that work
  // queues.
  os::testing::advance(1);
  EXPECT_EQ(trace, (Trace{"early", "timer", "after", "perform", "after2", "operation", "async"}));
}

TEST(Timer, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
  int fires = 0;
  auto timer = Timer::scheduledTimerWithTimeInterval(
      0.3, true,
      [&](const TimerPtr& t) {
        ++fires;
        // The next fire is already booked when the handler runs, so this has to cancel it.
        if (fires == 5) t->invalidate();
      },
      Value("info"));
  EXPECT_TRUE(timer->isValid());
  EXPECT_EQ(timer->userInfo(), Value("info"));
  os::testing::advance(0.9);
  EXPECT_EQ(fires, 3);
  EXPECT_TRUE(timer->isValid());
  os::testing::advance(10);
  EXPECT_EQ(fires, 5);
  EXPECT_FALSE(timer->isValid());
}

TEST(Timer, OneShotTimerIsInvalidAfterFiringAndFireDateMoves) {
  int fires = 0;
  auto timer = Timer::timerWithTimeInterval(5, false, [&](const TimerPtr& t) {
    // A one-shot timer turns invalid after its handler has returned, not before.
    EXPECT_TRUE(t->isValid());
    ++fires;
  });
  EXPECT_NEAR(timer->fireDate().timeIntervalSince1970, now() + 5, 1e-6);
  RunLoop::mainRunLoop()->addTimer(timer, kRunLoopCommonModes);
  // Brought from 5 s to 1 s; the long advance at the end shows that the old due time brings no
  // second fire.
  timer->setFireDate(Date{now() + 1});
  os::testing::advance(1);
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(timer->isValid());
  os::testing::advance(10);
  EXPECT_EQ(fires, 1);
}

TEST(Timer, PostponedAndInvalidatedTimersDoNotFireEarly) {
  int fires = 0;
  auto timer = Timer::scheduledTimerWithTimeInterval(1, false, [&](const TimerPtr&) { ++fires; });
  timer->setFireDate(Date{now() + 3});
  // t = 2.5 is past the old due time of 1 and short of the new one, 3.
  os::testing::advance(2.5);
  EXPECT_EQ(fires, 0);
  os::testing::advance(0.5);
  EXPECT_EQ(fires, 1);

  auto other = Timer::scheduledTimerWithTimeInterval(1, true, [&](const TimerPtr&) { ++fires; });
  other->invalidate();
  // A second invalidate() finds the timer invalid and returns.
  other->invalidate();
  os::testing::advance(5);
  EXPECT_EQ(fires, 1);
  other->fire();  // an invalid timer doesn't fire
  EXPECT_EQ(fires, 1);
}

TEST(Timer, FireCallsAtOnceAndKeepsARepeatingSchedule) {
  int fires = 0;
  auto timer = Timer::scheduledTimerWithTimeInterval(1, true, [&](const TimerPtr&) { ++fires; });
  timer->fire();
  EXPECT_EQ(fires, 1);
  EXPECT_TRUE(timer->isValid());
  // The extra call left the schedule alone: the next fire is still at t = 1.
  os::testing::advance(1);
  EXPECT_EQ(fires, 2);
  timer->invalidate();
}

TEST(Timer, SleepingMainThreadMovesClockWithoutRunningAndLateRepeatsCoalesce) {
  int fires = 0;
  auto timer = Timer::scheduledTimerWithTimeInterval(1, true, [&](const TimerPtr&) { ++fires; });
  double before = now();
  // Passes the due times 1, 2 and 3.
  sleepFor(3.5);
  EXPECT_NEAR(now() - before, 3.5, 1e-9);
  EXPECT_EQ(fires, 0);
  os::testing::runUntilIdle();  // the missed fires come as one
  EXPECT_EQ(fires, 1);
  os::testing::advance(0.5);  // next on the original grid: t = 4
  EXPECT_EQ(fires, 2);
  timer->invalidate();
}

TEST(Timer, DebounceByCancelAndReschedule) {
  struct Screen {
    int searches = 0;
    std::string lastQuery;
  } screen;
  auto type = [&](const std::string& text) {
    cancelPreviousPerformRequestsWithTarget(&screen, "search", Value());
    // The text is copied into the block because the string it refers to is gone by the time the
    // perform runs.
    performSelector(&screen, "search", Value(), 0.5, [&, text] {
      ++screen.searches;
      screen.lastQuery = text;
    });
  };
  type("a");
  os::testing::advance(0.3);
  type("ab");
  os::testing::advance(0.3);
  type("abc");
  // The last call came at t = 0.6, so the search is due at 1.1; this step stops at 1.09.
  os::testing::advance(0.49);
  EXPECT_EQ(screen.searches, 0);
  os::testing::advance(0.01);
  EXPECT_EQ(screen.searches, 1);
  EXPECT_EQ(screen.lastQuery, "abc");
}

TEST(Timer, CancelMatchesTargetSelectorAndArgument) {
  int a = 0, b = 0;
  Trace ran;
  performSelector(&a, "load", Value(1), 1, [&] { ran.push_back("a load 1"); });
  performSelector(&a, "load", Value(2), 1, [&] { ran.push_back("a load 2"); });
  performSelector(&a, "save", Value(1), 1, [&] { ran.push_back("a save 1"); });
  performSelector(&b, "load", Value(1), 1, [&] { ran.push_back("b load 1"); });
  // Target, selector and argument must all match: the other three performs each differ from this
  // request in one of them.
  cancelPreviousPerformRequestsWithTarget(&a, "load", Value(1));
  os::testing::advance(1);
  EXPECT_EQ(ran, (Trace{"a load 2", "a save 1", "b load 1"}));

  ran.clear();
  performSelector(&a, "load", Value(1), 1, [&] { ran.push_back("a"); });
  performSelector(&a, "save", Value(), 2, [&] { ran.push_back("a2"); });
  performSelector(&b, "load", Value(1), 1, [&] { ran.push_back("b"); });
  cancelPreviousPerformRequestsWithTarget(&a);
  // Runs past the 2 s delay of "a2", so its absence shows the cancellation.
  os::testing::advance(3);
  EXPECT_EQ(ran, (Trace{"b"}));
}

TEST(Timer, TimerOnAThreadRunLoopFiresOnThatThread) {
  auto thread = Thread::makeRunLoopThread("test.timer-thread");
  // Atomic because the handler runs on the other thread.
  std::atomic<int> fires{0};
  std::atomic<bool> onThread{false};
  auto timer = Timer::timerWithTimeInterval(1, true, [&](const TimerPtr&) {
    onThread = RunLoop::currentRunLoop() == thread->runLoop();
    fires++;
  });
  thread->runLoop()->addTimer(timer);
  os::testing::advance(3);
  EXPECT_EQ(fires, 3);
  EXPECT_TRUE(onThread);
  timer->invalidate();
}

}  // namespace
}  // namespace os::dispatch
