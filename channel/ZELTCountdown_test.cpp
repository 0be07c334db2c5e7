/*
 * Runs countdowns of the shared ZELTCountdown on a manual clock and checks when they tick, finish
 * and stop. The fixture's startCountdown passes two blocks that write into a Trace; a test then
 * moves the clock and compares the trace with the expected values. Times in a trace count from
 * start_, so it has to be set before the countdown starts. The countdown object outlives a single
 * test, so TearDown cancels the keys that tests leave behind. The last test needs no clock and
 * checks the text forms of a duration.
 */
#include "channel/ZELTCountdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"

namespace {

// What one countdown reported, with the manual-clock time of each report.
struct Trace {
  std::vector<double> ticks;
  std::vector<double> tickTimes;
  std::vector<double> finishTimes;
  // Both flags are set with |=, so a single report off the main thread stays visible to the end of
  // the test.
  bool tickOffMain = false;
  bool finishOffMain = false;
};

class ZELTCountdownTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = os::dispatch::now(); }
  void TearDown() override {
    // A finished countdown keeps its entry under its key, so a test that uses a new key has to add
    // it here. Unkeyed countdowns cannot be cancelled this way; their tests advance the clock past
    // the end instead.
    for (const char* key : {"k1", "k2", "twoTimer", "upDown"}) {
      ZELTCountdown::shareInstance().cancelTimer(key);
    }
  }

  // An empty key starts an unkeyed countdown. The blocks read start_ when they run, not when they
  // are made, so start_ may change only once earlier countdowns have ended.
  void startCountdown(double seconds, const std::shared_ptr<Trace>& trace,
                      const std::string& key = "") {
    ZELTCountdown::shareInstance().time(
        seconds,
        [this, trace](double remaining) {
          trace->ticks.push_back(remaining);
          trace->tickTimes.push_back(os::dispatch::now() - start_);
          trace->tickOffMain |= !os::dispatch::isMainThread();
        },
        [this, trace] {
          trace->finishTimes.push_back(os::dispatch::now() - start_);
          trace->finishOffMain |= !os::dispatch::isMainThread();
        },
        key);
  }

  double start_ = 0;
};

TEST_F(ZELTCountdownTest, TicksEverySecondThenFinishesOnTheMainQueue) {
  auto trace = std::make_shared<Trace>();
  startCountdown(3, trace);
  os::testing::runUntilIdle();
  // The first tick comes at time 0, before the clock has moved at all.
  EXPECT_EQ(trace->ticks, (std::vector<double>{3}));
  os::testing::advance(10);
  EXPECT_EQ(trace->ticks, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(trace->tickTimes, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(trace->finishTimes, (std::vector<double>{3}));
  EXPECT_FALSE(trace->tickOffMain);
  EXPECT_FALSE(trace->finishOffMain);
}

TEST_F(ZELTCountdownTest, StartTimesTable) {
  struct Case {
    double seconds;
    std::vector<double> ticks;
    double finishAt;
  };
  // A fraction is kept in the ticks while the finish falls on a whole second: 2.5 ticks 2.5, 1.5
  // and 0.5 at 0, 1 and 2, then finishes at 3. NaN needs its own row because a comparison such as
  // NaN <= 0 is false.
  const Case cases[] = {
      {5, {5, 4, 3, 2, 1}, 5},
      {2.5, {2.5, 1.5, 0.5}, 3},
      {1, {1}, 1},
      {0, {}, 0},
      {-4, {}, 0},
      {std::numeric_limits<double>::quiet_NaN(), {}, 0},
  };
  for (const Case& c : cases) {
    // The clock runs on from case to case, so the zero point moves with it.
    start_ = os::dispatch::now();
    auto trace = std::make_shared<Trace>();
    startCountdown(c.seconds, trace);
    os::testing::advance(10);
    EXPECT_EQ(trace->ticks, c.ticks) << c.seconds;
    // Must be an ASSERT, since the next check reads element 0.
    ASSERT_EQ(trace->finishTimes.size(), 1u) << c.seconds;
    EXPECT_EQ(trace->finishTimes[0], c.finishAt) << c.seconds;
  }
}

TEST_F(ZELTCountdownTest, NeverTicksAfterFinishWhenTheMainQueueIsLate) {
  auto trace = std::make_shared<Trace>();
  startCountdown(2, trace);
  // The main queue is held up while four firings happen on the global queue.
  os::dispatch::sleepFor(4);
  // No time is added here, so the reports that are already due come first; the five seconds after
  // that would expose a late tick or a second finish.
  os::testing::advance(0);
  os::testing::advance(5);
  EXPECT_EQ(trace->ticks, (std::vector<double>{2, 1}));
  EXPECT_EQ(trace->finishTimes.size(), 1u);
}

// Five seconds outlast the countdown of two, so both the tick and the finish have met a null block
// by then.
TEST_F(ZELTCountdownTest, EmptyBlocksAreNotCalled) {
  ZELTCountdown::shareInstance().countdown(2, nullptr, nullptr, "k1");
  os::testing::advance(5);
  EXPECT_TRUE(ZELTCountdown::shareInstance().isHasRunTimer(std::string("k1")));
}

TEST_F(ZELTCountdownTest, ASecondCountdownUnderAKeyReplacesTheFirst) {
  auto first = std::make_shared<Trace>();
  auto second = std::make_shared<Trace>();
  auto otherKey = std::make_shared<Trace>();
  auto unkeyed = std::make_shared<Trace>();
  startCountdown(3, first, "k1");
  startCountdown(3, otherKey, "k2");
  startCountdown(3, unkeyed);
  os::testing::advance(1);
  // Starts at time 1 with one second to run, hence its finish at 2 when measured from start_. By
  // then the first has ticked 3 at 0 and 2 at 1.
  startCountdown(1, second, "k1");
  os::testing::advance(10);
  // The first stopped when the second took its key: no tick after, no finish.
  EXPECT_EQ(first->ticks, (std::vector<double>{3, 2}));
  EXPECT_TRUE(first->finishTimes.empty());
  EXPECT_EQ(second->ticks, (std::vector<double>{1}));
  EXPECT_EQ(second->finishTimes, (std::vector<double>{2}));
  // Countdowns under another key or none run on.
  EXPECT_EQ(otherKey->finishTimes, (std::vector<double>{3}));
  EXPECT_EQ(unkeyed->finishTimes, (std::vector<double>{3}));
  // The finished entry stays in the table.
  EXPECT_TRUE(ZELTCountdown::shareInstance().isHasRunTimer(std::string("k1")));
}

TEST_F(ZELTCountdownTest, ReplacingFromAnotherThreadStopsTheFirstAsWell) {
  auto first = std::make_shared<Trace>();
  auto second = std::make_shared<Trace>();
  startCountdown(3, first, "k1");
  os::testing::advance(1);
  // Written on a global queue thread and read on the main one, hence atomic.
  auto done = std::make_shared<std::atomic<bool>>(false);
  os::dispatch::globalQueue()->async([this, second, done] {
    startCountdown(2, second, "k1");
    *done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done->load(); }));
  os::testing::advance(10);
  EXPECT_TRUE(first->finishTimes.empty());
  EXPECT_EQ(second->finishTimes.size(), 1u);
}

TEST_F(ZELTCountdownTest, CancelStopsTicksAndFinish) {
  auto trace = std::make_shared<Trace>();
  startCountdown(5, trace, "k2");
  os::testing::advance(1);
  EXPECT_EQ(trace->ticks, (std::vector<double>{5, 4}));
  ZELTCountdown::shareInstance().cancelTimer("k2");
  // Cancelling removes the entry, whereas a countdown that runs out leaves it in the table.
  EXPECT_FALSE(ZELTCountdown::shareInstance().isHasRunTimer(std::string("k2")));
  os::testing::advance(10);
  EXPECT_EQ(trace->ticks, (std::vector<double>{5, 4}));
  EXPECT_TRUE(trace->finishTimes.empty());

  // Unknown and empty keys change nothing.
  ZELTCountdown::shareInstance().cancelTimer("never-used");
  ZELTCountdown::shareInstance().cancelTimer("");
}

TEST_F(ZELTCountdownTest, UnkeyedCountdownsAreNotRecorded) {
  auto trace = std::make_shared<Trace>();
  ZELTCountdown& service = ZELTCountdown::shareInstance();
  EXPECT_EQ(service.defaultTimeKey(), "defaultTimeKey");
  startCountdown(1, trace);
  EXPECT_FALSE(service.isHasRunTimer(std::nullopt));
  EXPECT_FALSE(service.isHasRunTimer(std::string("")));
  startCountdown(1, trace, "k1");
  // A lookup without a key uses the default key, so it succeeds once that names the recorded "k1".
  // The old default is put back because the shared object carries it into later tests.
  service.setDefaultTimeKey("k1");
  EXPECT_TRUE(service.isHasRunTimer(std::nullopt));
  service.setDefaultTimeKey("defaultTimeKey");
  os::testing::advance(3);
}

TEST_F(ZELTCountdownTest, BlocksAreReleasedWhenTheCountdownEnds) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  ZELTCountdown::shareInstance().time(
      1, [held](double) {}, [held] {}, "k1");
  // From here only the two blocks own the value, so the weak pointer expires when both have been
  // released.
  held.reset();
  EXPECT_FALSE(watch.expired());
  os::testing::advance(3);
  EXPECT_TRUE(watch.expired());
}

// Fractions are cut, not rounded, and negative times count as 0. 3725 is 1 * 3600 + 2 * 60 + 5;
// the minute form has no hours, so it shows 3725 / 60 = 62 minutes and 5 seconds.
TEST(ZELTCountdownTextTest, ClockTexts) {
  EXPECT_EQ(ZELTCountdown::createTimeStingWithTime(3725), "01:02:05");
  EXPECT_EQ(ZELTCountdown::createTimeStingWithTime(360000), "100:00:00");
  EXPECT_EQ(ZELTCountdown::createTimeStingWithTime(-5), "00:00:00");
  EXPECT_EQ(ZELTCountdown::createTimeStingWithTime(59.9), "00:00:59");
  EXPECT_EQ(ZELTCountdown::createMMSS(3725), "62:05");
  EXPECT_EQ(ZELTCountdown::createMMSS(9), "00:09");
  EXPECT_EQ(ZELTCountdown::createMMSS(-1), "00:00");
}

}  // namespace
