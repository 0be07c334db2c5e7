// main() of the test binaries: the process knows its source and build
// folders (see BuildTree) and gets a temporary home (see TemporaryHome)
// before anything runs, every test starts on the manual clock
// at the same wall time, and what a test left queued or scheduled is dropped
// when it ends, so tests don't leak work into each other. At the end the
// worker threads are stopped before static objects are destroyed and the
// temporary home is removed (a cache write left running would otherwise
// refill it).
#include <gtest/gtest.h>

#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/testing/BuildTree.h"
#include "os/testing/TemporaryHome.h"

namespace {

class ManualClockListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { os::testing::useManualClock(); }
  void OnTestEnd(const ::testing::TestInfo&) override { os::testing::discardPendingWork(); }
};

}  // namespace

int main(int argc, char** argv) {
  os::testing::BuildTree::install();
  os::testing::TemporaryHome::install();
  os::testing::useManualClock();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ManualClockListener);
  const int result = RUN_ALL_TESTS();
  os::dispatch::stopWorkersForExit();
  return result;
}
