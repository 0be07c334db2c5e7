// Reachability flags to network status, and the probes under set device
// profiles (no SIM, unnamed carrier, off Wi-Fi, sensors).
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRReachabilityMXXTIY.h"

#include <gtest/gtest.h>

#include <string>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"
#include "os/device/DeviceProfile.h"

namespace {

using namespace os::net;
using os::device::DeviceProfile;

// The device profile is one process-wide value that the probes read through os, so a test that
// sets it would change what later tests see. Saving it first and putting it back afterwards keeps
// the tests independent of their order.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = DeviceProfile::current(); }
  void TearDown() override { DeviceProfile::setCurrent(saved_); }
  DeviceProfile saved_;
};

// Passes flags, version and radio text directly, so no device profile matters here and the plain
// TEST needs no fixture. The rows differ by one input at a time: reachable with connection
// required is 0, adding on-demand makes it 1, and adding intervention required brings it back to
// 0. The last row repeats the LTE row with version "6.1" and expects 2 instead of 3, so the radio
// text counts only from some later version on.
TEST(VadUzuRReachabilityTest, FlagsToStatus) {
  constexpr std::uint32_t R = kReachabilityReachable, CR = kReachabilityConnectionRequired,
                          OT = kReachabilityConnectionOnTraffic,
                          OD = kReachabilityConnectionOnDemand,
                          IR = kReachabilityInterventionRequired, W = kReachabilityIsWWAN,
                          T = kReachabilityTransientConnection;
  struct Case {
    std::uint32_t flags;
    const char* version;
    const char* radio;
    std::int64_t status;
  } cases[] = {
      {0, "14.0", "", 0},
      {R, "14.0", "", 1},
      {R | CR, "14.0", "", 0},
      {R | CR | OD | IR, "14.0", "", 0},
      {R | CR | OD, "14.0", "", 1},
      {R | CR | OT, "14.0", "", 1},
      {R | W, "14.0", "", 2},
      {R | W | T, "14.0", "", 4},
      {R | W | T | CR, "14.0", "", 5},
      {R | W, "14.0", "CTRadioAccessTechnologyLTE", 3},
      {R | W, "14.0", "CTRadioAccessTechnologyEdge", 5},
      {R | W, "14.0", "CTRadioAccessTechnologyGPRS", 5},
      {R | W, "14.0", "CTRadioAccessTechnologyCDMA1x", 5},
      {R | W, "14.0", "CTRadioAccessTechnologyWCDMA", 4},
      {R | W, "6.1", "CTRadioAccessTechnologyLTE", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VadUzuRReachabilityMXXTIY::networkStatusForFlags(c.flags, c.version, c.radio),
              c.status)
        << std::hex << c.flags << " " << c.radio;
  // The local Wi-Fi rule is stricter than the general one: reachable alone is 1 in the table above
  // but 0 here, because the direct flag must be set too.
  EXPECT_EQ(VadUzuRReachabilityMXXTIY::localWiFiStatusForFlags(R | kReachabilityIsDirect), 1);
  EXPECT_EQ(VadUzuRReachabilityMXXTIY::localWiFiStatusForFlags(R), 0);
}

// The status of a host under set network facts; a host that gives no target
// (the empty name) is 0.
TEST_F(ProfileTest, StatusForHost) {
  // The factory answers nullptr for the empty name, and the public probe has to turn that into
  // status 0 instead of using the pointer.
  EXPECT_EQ(VadUzuRReachabilityMXXTIY::reachabilityWithHostName(""), nullptr);
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::reachabilityStatusForHost(""), 0);
  struct Case {
    bool reachable, wwan;
    const char* radio;
    // -1 leaves the flags to follow from the two Booleans; any other value is used as the flags
    // themselves. The last row shows which wins: wwan is false, yet the cellular flag gives 2. The
    // type is signed and 64 bits wide, so -1 cannot collide with a 32-bit flag set.
    std::int64_t flags;
    std::int64_t status;
  } cases[] = {
      {true, false, "CTRadioAccessTechnologyLTE", -1, 1},
      {false, false, "CTRadioAccessTechnologyLTE", -1, 0},
      {true, true, "CTRadioAccessTechnologyLTE", -1, 3},
      {true, true, "CTRadioAccessTechnologyEdge", -1, 5},
      {true, true, "", -1, 4},  // transient connection, no radio reported
      {true, false, "", kReachabilityReachable | kReachabilityIsWWAN, 2},
  };
  for (const auto& c : cases) {
    // Each case starts from the saved profile, so nothing set by the row before carries over.
    DeviceProfile profile = saved_;
    profile.networkReachable = c.reachable;
    profile.networkIsWWAN = c.wwan;
    profile.radioAccessTechnology = c.radio;
    profile.reachabilityFlags = c.flags;
    DeviceProfile::setCurrent(profile);
    EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::reachabilityStatusForHost("gateway.example.com"), c.status)
        << c.reachable << c.wwan << c.radio;
  }
}

TEST_F(ProfileTest, CarrierWiFiAndSensors) {
  DeviceProfile profile = saved_;
  profile.carrier.reset();
  DeviceProfile::setCurrent(profile);
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::carrierName(), "WiFi");
  // A provider that exists but has an empty name is absent, unlike no provider at all, which is
  // "WiFi" above.
  profile.carrier = os::device::Carrier{};
  profile.carrier->carrierName = "";
  DeviceProfile::setCurrent(profile);
  EXPECT_FALSE(VadUzuRDeviceInfoMXXTIY::carrierName());

  profile.hasMagnetometer = false;
  DeviceProfile::setCurrent(profile);
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::sensorList(), "SensorsAccelerometerGyro");
  profile.hasAccelerometer = profile.hasGyroscope = false;
  DeviceProfile::setCurrent(profile);
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::sensorList(), "Sensors");
}

TEST_F(ProfileTest, ScreenTextsAndBootTime) {
  const std::string size = VadUzuRDeviceInfoMXXTIY::screenSize();
  EXPECT_EQ(size,
            VadUzuRDeviceInfoMXXTIY::screenWidth() + "*" + VadUzuRDeviceInfoMXXTIY::screenHeight());
  EXPECT_NE(size.find('*'), std::string::npos);
  // An unknown boot time would be "-1.000000" and fail here, and the empty fallback text would
  // make std::stod throw.
  EXPECT_GT(std::stod(VadUzuRDeviceInfoMXXTIY::bootTime()), 0);
}

}  // namespace
