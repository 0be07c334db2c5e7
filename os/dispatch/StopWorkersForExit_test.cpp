#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch {
namespace {

// A block a worker is running when the program ends finishes before the
// call returns. Ends the process: 0 when so.
[[noreturn]] void stopWhileABlockRuns() {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  globalQueue()->async([&] {
    started = true;
    while (!release.load()) std::this_thread::yield();
    finished = true;
  });
  while (!started.load()) std::this_thread::yield();
  std::thread releaser([&] { release = true; });
  const bool stopped = stopWorkersForExit(60);
  const bool finishedThen = finished.load();
  releaser.join();
  std::fprintf(stderr, "stopped=%d finished=%d\n", stopped, finishedThen);
  std::_Exit(stopped && finishedThen ? 0 : 1);
}

// In a child process of its own: the call is for the end of a program.
TEST(StopWorkersForExitDeathTest, TheBlocksRunningFinishBeforeTheCallReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stopWhileABlockRuns(), ::testing::ExitedWithCode(0), "stopped=1 finished=1");
}

}  // namespace
}  // namespace os::dispatch
