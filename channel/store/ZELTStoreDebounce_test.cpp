/*
 * Steps a test clock through a burst of calls, then checks that cancelling one action leaves
 * another of the same target pending.
 */
#include "channel/store/ZELTStoreDebounce.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"

namespace {

TEST(ZELTStoreDebounceTest, ABurstRunsOnceOneSecondAfterTheLastCall) {
  int target = 0;
  std::vector<int> runs;
  for (int i = 1; i <= 3; ++i) {
    ZELTStoreDebounce::perform(&target, "open", [&runs, i] { runs.push_back(i); });
    os::testing::advance(0.5);
  }
  // The calls came at 0, 0.5 and 1.0 s; at 1.5 s the first two would have run had they not been
  // replaced.
  EXPECT_TRUE(runs.empty());
  os::testing::advance(0.5);
  EXPECT_EQ(runs, std::vector<int>{3});
  // Another action of the same target is not cancelled by it.
  ZELTStoreDebounce::perform(&target, "open", [&runs] { runs.push_back(4); });
  ZELTStoreDebounce::perform(&target, "close", [&runs] { runs.push_back(5); });
  ZELTStoreDebounce::cancel(&target, "open");
  os::testing::advance(1.0);
  EXPECT_EQ(runs, (std::vector<int>{3, 5}));
}

}  // namespace
