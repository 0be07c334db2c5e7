/*
 * Checks the link's tick counts, time stamps and ordering by moving the test clock in known steps
 * and counting handler calls. The handlers capture test locals by reference, so each test
 * invalidates its link before those locals go away.
 */
#include "os/dispatch/DisplayLink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(DisplayLink, TicksSixtyTimesASecondUntilPausedOrInvalidated) {
  int ticks = 0;
  double lastTimestamp = 0;
  auto link = DisplayLink::displayLinkWithHandler([&](DisplayLink& l) {
    ++ticks;
    EXPECT_GT(l.timestamp(), lastTimestamp);
    EXPECT_NEAR(l.targetTimestamp() - l.timestamp(), 1.0 / 60, 1e-12);
    lastTimestamp = l.timestamp();
  });
  os::testing::advance(1);
  EXPECT_EQ(ticks, 0);  // not on a run loop yet
  link->addToRunLoop(RunLoop::mainRunLoop(), kRunLoopCommonModes);
  os::testing::advance(1);
  EXPECT_EQ(ticks, 60);
  link->setPaused(true);
  EXPECT_TRUE(link->isPaused());
  os::testing::advance(1);
  EXPECT_EQ(ticks, 60);
  // Resuming starts at the next frame boundary: half a second adds 30 ticks to the 60, and the
  // paused second adds none.
  link->setPaused(false);
  os::testing::advance(0.5);
  EXPECT_EQ(ticks, 90);
  link->invalidate();
  EXPECT_FALSE(link->isValid());
  os::testing::advance(1);
  EXPECT_EQ(ticks, 90);
}

TEST(DisplayLink, TicksInterleaveWithMainQueueWorkInTimeOrder) {
  std::vector<std::pair<std::string, double>> trace;
  double start = mediaTime();
  auto link = DisplayLink::displayLinkWithHandler(
      [&](DisplayLink& l) { trace.emplace_back("tick", l.timestamp()); });
  link->addToRunLoop(RunLoop::mainRunLoop());
  mainQueue()->after(0.02, [&] { trace.emplace_back("after", mediaTime()); });
  os::testing::advance(0.1);
  int afters = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (i > 0) {
      // Ticks carry their frame time and the delayed call its actual time, so sorted values show
      // that both kinds of work ran in clock order.
      EXPECT_LE(trace[i - 1].second, trace[i].second + 1e-12);
    }
    if (trace[i].first == "after") {
      ++afters;
      EXPECT_NEAR(trace[i].second - start, 0.02, 1e-9);
    }
  }
  EXPECT_EQ(afters, 1);
  EXPECT_EQ(trace.size(), 7u);  // six frames in 0.1 s, plus the call
  link->invalidate();
}

TEST(DisplayLink, AFrameIntervalRunsTheHandlerEveryNthFrame) {
  struct Case {
    long set;
    long interval;
    int ticksPerSecond;
  };
  // The first tick comes one frame after the add whatever the interval. With 6, ticks fall on
  // frames 1, 7, up to 55, which makes 10 in a second; with 60, only frame 1 fits, as the next is
  // 61. Zero and negative values are raised to 1.
  const Case cases[] = {{1, 1, 60},  {2, 2, 30}, {3, 3, 20}, {6, 6, 10},
                        {60, 60, 1}, {0, 1, 60}, {-4, 1, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    int ticks = 0;
    std::vector<double> stamps;
    auto link = DisplayLink::displayLinkWithHandler([&](DisplayLink& l) {
      ++ticks;
      stamps.push_back(l.timestamp());
    });
    link->setFrameInterval(c.set);
    EXPECT_EQ(link->frameInterval(), c.interval);
    link->addToRunLoop(RunLoop::mainRunLoop());
    os::testing::advance(1);
    EXPECT_EQ(ticks, c.ticksPerSecond);
    for (std::size_t i = 1; i < stamps.size(); ++i) {
      EXPECT_NEAR(stamps[i] - stamps[i - 1], c.interval / 60.0, 1e-9);
    }
    // The duration stays one frame: callers multiply by the interval.
    EXPECT_NEAR(link->duration(), 1.0 / 60, 1e-12);
    link->invalidate();
  }
}

TEST(DisplayLink, AChangedFrameIntervalAppliesFromTheNextTick) {
  int ticks = 0;
  auto link = DisplayLink::displayLinkWithHandler([&](DisplayLink&) { ++ticks; });
  link->addToRunLoop(RunLoop::mainRunLoop());
  os::testing::advance(0.5);
  EXPECT_EQ(ticks, 30);
  // Frame 31 is already scheduled under the old interval. The ticks then come at 31, 41, 51, 61,
  // 71 and 81, six within the second that ends at frame 90.
  link->setFrameInterval(10);
  os::testing::advance(1);
  EXPECT_EQ(ticks, 36);
  // Resuming at frame 90 schedules frame 91, and the interval of 10 survives the pause: 91 to 141
  // gives six more ticks.
  link->setPaused(true);
  link->setPaused(false);
  os::testing::advance(1);
  EXPECT_EQ(ticks, 42);
  link->invalidate();
}

}  // namespace
}  // namespace os::dispatch
