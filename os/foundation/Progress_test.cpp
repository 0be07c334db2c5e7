/*
 * Checks the fraction and its observers, the handlers for cancelling, pausing and resuming, and an
 * observer that changes its own progress. Callbacks run on the calling thread before the setter
 * returns, so the tests can check results at once without waiting.
 */
#include "os/foundation/Progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace os::foundation {
namespace {

TEST(ProgressTest, FractionFollowsBothCountsAndTellsObserversOfChangesOnly) {
  auto progress = Progress::progressWithTotalUnitCount(-1);
  std::vector<double> seen;
  int key = progress->addFractionObserver(
      [&seen](const Progress& p) { seen.push_back(p.fractionCompleted()); });
  EXPECT_TRUE(progress->isIndeterminate());
  progress->setCompletedUnitCount(5);  // total unknown: still 0
  EXPECT_EQ(progress->fractionCompleted(), 0);
  // 5 of 20 gives 0.25, the first value the observer sees.
  progress->setTotalUnitCount(20);
  progress->setCompletedUnitCount(10);
  progress->setCompletedUnitCount(10);  // no change, no call
  progress->setCompletedUnitCount(20);
  EXPECT_TRUE(progress->isFinished());
  EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 1.0}));
  progress->removeFractionObserver(key);
  // 20 of 40 changes the fraction to 0.5, but the removed observer must not record it.
  progress->setTotalUnitCount(40);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 0.5);
}

TEST(ProgressTest, CancelPauseAndResumeRunTheirHandlersOncePerChange) {
  Progress progress(100);
  int cancels = 0, pauses = 0, resumes = 0;
  progress.setCancellationHandler([&] { ++cancels; });
  progress.setPausingHandler([&] { ++pauses; });
  progress.setResumingHandler([&] { ++resumes; });

  progress.pause();  // not pausable yet
  EXPECT_FALSE(progress.isPaused());
  progress.setPausable(true);
  progress.pause();
  progress.pause();
  progress.resume();
  progress.resume();
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(resumes, 1);

  progress.setCancellable(false);
  progress.cancel();
  EXPECT_FALSE(progress.isCancelled());
  // The refused cancel above left no mark, so this one still counts as the first.
  progress.setCancellable(true);
  progress.cancel();
  progress.cancel();
  EXPECT_TRUE(progress.isCancelled());
  EXPECT_EQ(cancels, 1);
  int late = 0;
  progress.setCancellationHandler([&] { ++late; });  // set after cancelling: runs at once
  EXPECT_EQ(late, 1);
}

TEST(ProgressTest, AnObserverMayChangeTheProgressItWatches) {
  Progress progress(10);
  progress.addFractionObserver([](const Progress& p) {
    // The first call sees 5 of 10. Setting the total to 20 calls the observer again at 0.25; there
    // the total is set to 20 once more, the fraction stays the same, and the recursion ends.
    if (p.completedUnitCount() == 5) const_cast<Progress&>(p).setTotalUnitCount(20);
  });
  progress.setCompletedUnitCount(5);
  EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.25);
}

}  // namespace
}  // namespace os::foundation
