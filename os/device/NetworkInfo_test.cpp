// Reachability has one source: the profile feeds os/net's state, and
// NetworkInfo, NetworkReachability and URL loads all read that state.
#include "os/device/NetworkInfo.h"

#include <gtest/gtest.h>

#include "os/device/DeviceProfile.h"
#include "os/net/NetworkReachability.h"

namespace os::device {
namespace {

using namespace os::net;

TEST(NetworkInfoTest, AProfileChangeIsSeenAlikeByOsNetAndNetworkInfo) {
  auto target = NetworkReachability::createWithName("api.example.com");
  std::uint32_t flags = 0;
  struct Case {
    bool reachable;
    bool wwan;
    std::int64_t explicitFlags;
    std::uint32_t expected;
    bool offline;
  };
  const Case cases[] = {
      {false, false, -1, 0, true},
      {true, true, -1,
       kReachabilityReachable | kReachabilityIsWWAN | kReachabilityTransientConnection, false},
      {true, false, kReachabilityReachable | kReachabilityConnectionRequired,
       kReachabilityReachable | kReachabilityConnectionRequired, false},
      {true, false, -1, kReachabilityReachable, false},  // the default: os/net's own state
  };
  for (const Case& c : cases) {
    DeviceProfile profile;
    profile.networkReachable = c.reachable;
    profile.networkIsWWAN = c.wwan;
    profile.reachabilityFlags = c.explicitFlags;
    DeviceProfile::setCurrent(profile);
    ASSERT_TRUE(target->getFlags(flags));
    EXPECT_EQ(flags, c.expected);
    EXPECT_EQ(NetworkInfo::reachabilityFlags(), c.expected);
    EXPECT_EQ(NetworkReachability::simulatedOffline(), c.offline);
  }
  EXPECT_FALSE(NetworkReachability::simulatedFlags().has_value());  // default cleared it
  // Set through os/net directly, NetworkInfo reads the same.
  NetworkReachability::setSimulatedFlags(0);
  EXPECT_EQ(NetworkInfo::reachabilityFlags(), 0u);
  DeviceProfile::reset();
  EXPECT_EQ(NetworkInfo::reachabilityFlags(), kReachabilityReachable);
}

}  // namespace
}  // namespace os::device
