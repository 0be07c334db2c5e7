/*
 * Tests that the main-thread check and SequenceChecker accept calls from the right sequence and
 * abort on others. The death tests run the failing call in a child process, so its abort does not
 * end the test run, and match the message on standard error.
 */
#include "os/dispatch/SequenceChecker.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"

namespace os::dispatch {
namespace {

TEST(SequenceCheckerTest, MainCheckPassesOnMainQueueWork) {
  OS_DCHECK_ON_MAIN();
  bool ran = false;
  mainQueue()->async([&] {
    OS_DCHECK_ON_MAIN();
    ran = true;
  });
  testing::runUntilIdle();
  EXPECT_TRUE(ran);
}

#if OS_DCHECK_IS_ON()
// Built only with the checks on: under NDEBUG the macros do nothing, so no death would occur.
TEST(SequenceCheckerDeathTest, MainCheckFiresFromAnotherQueue) {
  EXPECT_DEATH(
      {
        auto queue = makeSerialQueue("checker.test");
        queue->sync([] { OS_DCHECK_ON_MAIN(); });
      },
      "thread check failed: called off the main queue");
}

TEST(SequenceCheckerDeathTest, MainCheckFiresFromAPlainThread) {
  EXPECT_DEATH(std::thread([] { OS_DCHECK_ON_MAIN(); }).join(),
               "thread check failed: called off the main queue");
}

TEST(SequenceCheckerDeathTest, BoundCheckerFiresOnASecondSequence) {
  EXPECT_DEATH(
      {
        SequenceChecker checker;
        OS_DCHECK_CALLED_ON_VALID_SEQUENCE(checker);  // binds to the main queue
        makeSerialQueue("checker.other")->sync([&] {
          OS_DCHECK_CALLED_ON_VALID_SEQUENCE(checker);
        });
      },
      "another sequence than its first use");
}
#endif

TEST(SequenceCheckerTest, SerialQueueIsOneSequenceAcrossItsThreads) {
  SequenceChecker checker;
  auto queue = makeSerialQueue("checker.serial");
  std::atomic<int> valid{0};
  for (int i = 0; i < 20; ++i)
    queue->async([&] { valid += checker.calledOnValidSequence() ? 1 : 0; });
  // A serial queue runs in order, so this returns after all 20 blocks; until then they use the
  // locals captured by reference.
  queue->sync([] {});
  EXPECT_EQ(valid.load(), 20);
}

TEST(SequenceCheckerTest, DetachRebindsToTheNextSequence) {
  SequenceChecker checker;
  EXPECT_TRUE(checker.calledOnValidSequence());
  bool onOther = true;
  std::thread([&] { onOther = checker.calledOnValidSequence(); }).join();
#if OS_DCHECK_IS_ON()
  // In Release every check passes, so a refusal can be expected only in Debug.
  EXPECT_FALSE(onOther);
#endif
  // Drops the binding to the main thread's sequence, so the next thread's check binds anew and
  // passes.
  checker.detach();
  std::thread([&] { onOther = checker.calledOnValidSequence(); }).join();
  EXPECT_TRUE(onOther);
}

}  // namespace
}  // namespace os::dispatch
