// main() of the test binaries: every test starts on the manual clock at the
// same wall time, and what a test left queued or scheduled is dropped when it
// ends, so tests don't leak work into each other.
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"

namespace {

class ManualClockListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { os::testing::useManualClock(); }
  void OnTestEnd(const ::testing::TestInfo&) override { os::testing::discardPendingWork(); }
};

}  // namespace

int main(int argc, char** argv) {
  os::testing::useManualClock();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ManualClockListener);
  return RUN_ALL_TESTS();
}
