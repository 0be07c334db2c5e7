/*
 * Checks the flags that targets report by default and under a simulated state, then the delivery
 * of changes to a scheduled callback. The simulated state is process-wide, so the fixture clears
 * it after each test. Callbacks arrive as blocks on the main run loop, which the test must pump
 * before it looks at what was heard.
 */
#include "os/net/NetworkReachability.h"

#include <gtest/gtest.h>

#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"

namespace os::net {
namespace {

class ReachabilityTest : public ::testing::Test {
 protected:
  void TearDown() override { NetworkReachability::setSimulatedFlags(std::nullopt); }
};

TEST_F(ReachabilityTest, TargetsReportFlagsFromTheDeviceState) {
  auto host = NetworkReachability::createWithName("api.example.com");
  auto loopback = NetworkReachability::createWithAddress("127.0.0.1");
  ASSERT_NE(host, nullptr);
  ASSERT_NE(loopback, nullptr);
  EXPECT_EQ(NetworkReachability::createWithName(""), nullptr);
  EXPECT_EQ(NetworkReachability::createWithAddress("not an address"), nullptr);
  ASSERT_NE(NetworkReachability::createWithAddress("::1"), nullptr);

  std::uint32_t flags = 0;
  ASSERT_TRUE(host->getFlags(flags));
  EXPECT_EQ(flags, kReachabilityReachable);  // Wi-Fi by default
  ASSERT_TRUE(loopback->getFlags(flags));
  EXPECT_EQ(flags, kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect);

  NetworkReachability::setSimulatedFlags(kReachabilityReachable | kReachabilityIsWWAN |
                                         kReachabilityTransientConnection);
  ASSERT_TRUE(host->getFlags(flags));
  EXPECT_EQ(flags, kReachabilityReachable | kReachabilityIsWWAN | kReachabilityTransientConnection);
  EXPECT_FALSE(NetworkReachability::simulatedOffline());
  // This value is 1 << 2 = 4, which lacks the reachable bit (2), so the state counts as offline
  // although it is not zero.
  NetworkReachability::setSimulatedFlags(kReachabilityConnectionRequired);
  EXPECT_TRUE(NetworkReachability::simulatedOffline());
}

TEST_F(ReachabilityTest, ScheduledTargetsHearChangesOnTheirRunLoop) {
  auto host = NetworkReachability::createWithName("api.example.com");
  std::vector<std::uint32_t> heard;
  bool onMain = true;
  host->setCallback([&](const NetworkReachabilityPtr& target, std::uint32_t flags) {
    EXPECT_EQ(target, host);
    onMain =
        onMain && os::dispatch::RunLoop::currentRunLoop() == os::dispatch::RunLoop::mainRunLoop();
    heard.push_back(flags);
  });
  ASSERT_TRUE(host->scheduleWithRunLoop(os::dispatch::RunLoop::mainRunLoop()));
  // Scheduling recorded the default flags, 2, as the baseline, so going to 0 is already a change.
  NetworkReachability::setSimulatedFlags(0);
  NetworkReachability::setSimulatedFlags(0);  // no change, no call
  NetworkReachability::setSimulatedFlags(kReachabilityReachable | kReachabilityIsWWAN);
  os::testing::runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{0, kReachabilityReachable | kReachabilityIsWWAN}));
  EXPECT_TRUE(onMain);

  ASSERT_TRUE(host->unscheduleFromRunLoop(os::dispatch::RunLoop::mainRunLoop()));
  // The default differs from the last cellular flags, so this is a real change; it goes unheard
  // only because the target no longer has a run loop or queue.
  NetworkReachability::setSimulatedFlags(std::nullopt);
  os::testing::runUntilIdle();
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace os::net
