/*
 * Checks the reachability manager in three steps: its state before any monitoring, the mapping
 * from flags to status, and a full run from a changed device profile to the block and the
 * notification. The last test simulates network changes by replacing the current DeviceProfile and
 * turns the main queue itself until the expected reports arrive.
 */
#include "platform/net/SDPNetworkReachabilityManager.h"

#include <gtest/gtest.h>

#include "os/device/DeviceProfile.h"
#include "os/device/NetworkInfo.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"

namespace {

using namespace os::net;

// Relies on no other test in the process starting the shared manager, because a status once
// delivered stays after stopping.
TEST(SDPNetworkReachabilityManagerTest, NeverStartedIsUnknownAndNotReachable) {
  auto manager = SDPNetworkReachabilityManager::sharedManager();
  EXPECT_EQ(manager->networkReachabilityStatus(), SDPNetworkReachabilityStatusUnknown);
  EXPECT_FALSE(manager->isReachable());
  EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Unknown");
  EXPECT_EQ(SDPNetworkReachabilityManager::managerForAddress("not an address"), nullptr);
  EXPECT_EQ(SDPNetworkReachabilityManager::managerForDomain(""), nullptr);
}

TEST(SDPNetworkReachabilityManagerTest, StatusFromFlags) {
  struct Case {
    std::uint32_t flags;
    std::int64_t status;
  };
  // Expected values are the raw enum numbers: 0 not reachable, 1 WWAN, 2 WiFi. The last row shows
  // that a connection on traffic means nothing without the reachable flag.
  const Case cases[] = {
      {0, 0},
      {kReachabilityReachable, 2},
      {kReachabilityReachable | kReachabilityIsWWAN, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired, 0},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic,
       2},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand |
           kReachabilityInterventionRequired,
       0},
      {kReachabilityConnectionOnTraffic, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SDPNetworkReachabilityStatusForFlags(c.flags), c.status) << c.flags;
  // These comparisons expect the lookup to hand back the key itself, so a translated table would
  // break them.
  EXPECT_EQ(SDPStringFromNetworkReachabilityStatus(0), "Not Reachable");
  EXPECT_EQ(SDPStringFromNetworkReachabilityStatus(1), "Reachable via WWAN");
  EXPECT_EQ(SDPStringFromNetworkReachabilityStatus(2), "Reachable via WiFi");
}

TEST(SDPNetworkReachabilityManagerTest, AProfileChangeReachesTheBlockAndTheNotificationOnMain) {
  auto manager = SDPNetworkReachabilityManager::managerForDomain("api.example.com");
  std::vector<std::int64_t> statuses, posted;
  bool blockOnMain = true;
  manager->setReachabilityStatusChangeBlock([&](std::int64_t status) {
    // Accumulates over all calls: one delivery off the main thread leaves it false for good.
    blockOnMain = blockOnMain && os::dispatch::isMainThread();
    statuses.push_back(status);
  });
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      SDPNetworkingReachabilityDidChangeNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& n) {
        posted.push_back(
            n.userInfo[SDPNetworkingReachabilityNotificationStatusItem].integerValue());
      });
  manager->startMonitoring();
  // No profile has been changed yet, so this first status comes from monitoring having started,
  // not from a change of network. Each wait is an ASSERT because the index and the later steps
  // need that report.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return statuses.size() == 1; }));
  EXPECT_EQ(statuses[0], SDPNetworkReachabilityStatusReachableViaWiFi);

  os::device::DeviceProfile offline;
  offline.networkReachable = false;
  os::device::DeviceProfile::setCurrent(offline);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return statuses.size() == 2; }));
  // Can be read right after the wait, since the field is set before the block runs.
  EXPECT_EQ(manager->networkReachabilityStatus(), SDPNetworkReachabilityStatusNotReachable);
  EXPECT_EQ(os::device::NetworkInfo::reachabilityFlags(), 0u);  // os/device reads the same

  os::device::DeviceProfile cellular;
  cellular.networkIsWWAN = true;
  os::device::DeviceProfile::setCurrent(cellular);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return statuses.size() == 3; }));
  EXPECT_TRUE(manager->isReachableViaWWAN());
  EXPECT_TRUE(blockOnMain);
  // Drains what is still queued, so a surplus report would show in the comparison below, which
  // wants the same values in the same order.
  os::testing::runUntilIdle();
  EXPECT_EQ(posted, statuses);

  manager->stopMonitoring();
  // Going back from cellular to the default profile is a change that a running manager would
  // report, so it proves the stop took effect. It also leaves the default profile for other tests.
  os::device::DeviceProfile::reset();
  os::testing::runUntilIdle();
  EXPECT_EQ(statuses.size(), 3u);              // stopped: nothing more
  EXPECT_TRUE(manager->isReachableViaWWAN());  // the last value stays
}

}  // namespace
