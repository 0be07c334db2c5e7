#include "os/dispatch/MainLoopHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

// A second loop that only sleeps: counts its turns and how it was woken.
class SleepingLoop : public MainLoopHook {
 public:
  bool dispatchReady() override {
    ++readyTurns;
    return false;
  }
  void waitAndDispatch(double timeoutSeconds) override {
    ++waits;
    std::unique_lock lk(mutex_);
    auto woken = [&] { return wakeups_ > 0; };
    if (timeoutSeconds < 0) {
      cv_.wait(lk, woken);
    } else {
      cv_.wait_for(lk, std::chrono::duration<double>(timeoutSeconds), woken);
    }
    wakeups_ = 0;
  }
  void wake() override {
    std::lock_guard lk(mutex_);
    ++wakeups_;
    ++wakes;
    cv_.notify_all();
  }

  std::atomic<int> readyTurns{0}, waits{0}, wakes{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int wakeups_ = 0;
};

class MainLoopHookTest : public ::testing::Test {
 protected:
  void SetUp() override { setMainLoopHook(&loop); }
  void TearDown() override { setMainLoopHook(nullptr); }
  SleepingLoop loop;
};

TEST_F(MainLoopHookTest, TheMainThreadSleepsInTheHookAndWorkPostedFromAThreadWakesIt) {
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mainQueue()->async([&] { ran = true; });
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return ran.load(); }));
  poster.join();
  // Woken by the post, not by the end of the bound (however slow the machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::duration<double>(os::testing::kConditionBoundSeconds / 2));
  EXPECT_GT(loop.waits.load(), 0);
  EXPECT_GT(loop.wakes.load(), 0);
}

TEST_F(MainLoopHookTest, ABusyMainQueueStillGivesTheHookTurns) {
  // Work that posts itself again forever keeps the main queue never empty.
  bool stop = false;
  std::function<void()> spin = [&] {
    if (!stop) mainQueue()->async(spin);
  };
  mainQueue()->async(spin);
  EXPECT_TRUE(os::testing::runMainUntil([&] { return loop.readyTurns.load() >= 3; }));
  stop = true;
  os::testing::runUntilIdle();
}

// Main-queue work that posts itself again forever, now or as due work of the
// manual clock: a bounded wait for a predicate that never holds still ends,
// false, within its bound (with the hook installed or not).
void expectTheBoundHoldsWhileTheQueueIsNeverEmpty() {
  for (bool delayed : {false, true}) {
    SCOPED_TRACE(delayed ? "due work" : "queued work");
    auto stop = std::make_shared<bool>(false);
    auto spin = std::make_shared<std::function<void()>>();
    *spin = [stop, weak = std::weak_ptr<std::function<void()>>(spin), delayed] {
      auto again = weak.lock();
      if (*stop || !again) return;
      if (delayed) {
        mainQueue()->after(0, *again);
      } else {
        mainQueue()->async(*again);
      }
    };
    mainQueue()->async(*spin);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::testing::runMainUntil([] { return false; }, 0.2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    *stop = true;
    os::testing::runUntilIdle();
  }
}

TEST_F(MainLoopHookTest, TheBoundHoldsWhileTheQueueIsNeverEmpty) {
  expectTheBoundHoldsWhileTheQueueIsNeverEmpty();
}

TEST(MainLoopHookRemoved, TheBoundHoldsWhileTheQueueIsNeverEmpty) {
  expectTheBoundHoldsWhileTheQueueIsNeverEmpty();
}

TEST_F(MainLoopHookTest, AdvanceAndRunUntilIdleNeverCallTheHook) {
  int ran = 0;
  mainQueue()->async([&] { ++ran; });
  mainQueue()->after(1, [&] { ++ran; });
  os::testing::runUntilIdle();
  os::testing::advance(2);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(loop.waits.load(), 0);
  EXPECT_EQ(loop.readyTurns.load(), 0);
}

TEST(MainLoopHookRemoved, WaitsGoBackToTheConditionVariable) {
  EXPECT_EQ(mainLoopHook(), nullptr);
  bool ran = false;
  mainQueue()->async([&] { ran = true; });
  EXPECT_TRUE(os::testing::runMainUntil([&] { return ran; }));
}

}  // namespace
}  // namespace os::dispatch
