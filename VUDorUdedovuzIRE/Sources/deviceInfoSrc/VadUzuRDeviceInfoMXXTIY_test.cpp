#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"

#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRPhoneInfoHolderMXXTIY.h"
#include "os/device/Device.h"
#include "os/device/DeviceProfile.h"

namespace {

using os::device::DeviceProfile;

class DeviceProbesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    os::device::Device::currentDevice()->setBatteryMonitoringEnabled(false);
    DeviceProfile::reset();
  }
};

// The battery is read with monitoring on, and the setting found is kept:
// a probe neither leaves monitoring on nor turns off the application's.
TEST_F(DeviceProbesTest, BatteryIsReadWithMonitoringOnAndTheSettingIsKept) {
  DeviceProfile profile = DeviceProfile::current();
  profile.batteryLevel = 0.25;
  profile.batteryState = os::device::kBatteryStateUnplugged;
  DeviceProfile::setCurrent(profile);
  auto device = os::device::Device::currentDevice();
  for (bool monitoring : {false, true}) {
    device->setBatteryMonitoringEnabled(monitoring);
    EXPECT_FLOAT_EQ(VadUzuRDeviceInfoMXXTIY::batteryLevel(), 0.25f) << monitoring;
    EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::batteryState(), os::device::kBatteryStateUnplugged)
        << monitoring;
    EXPECT_EQ(device->isBatteryMonitoringEnabled(), monitoring);
  }
}

TEST_F(DeviceProbesTest, FixedAndAbsentProbes) {
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::reservedProbeA(), 0);
  EXPECT_EQ(VadUzuRDeviceInfoMXXTIY::reservedProbeB(), 0);
  // No biometric context that can evaluate the policy (the platform
  // registers none; the stand-in of internal_DeviceInfoMXXTIY_test cannot by
  // default).
  EXPECT_FALSE(VadUzuRDeviceInfoMXXTIY::biometricDomainState().has_value());
  const os::Value free = VadUzuRDeviceInfoMXXTIY::freeDiskSpace();
  EXPECT_TRUE(free.isNumber());
}

TEST_F(DeviceProbesTest, OneTelephonyObjectServesTheWholeProcess) {
  EXPECT_EQ(&VadUzuRPhoneInfoHolderMXXTIY::sharedInstance(),
            &VadUzuRPhoneInfoHolderMXXTIY::sharedInstance());
}

}  // namespace
