/*
 * Checks how a device profile is built from defaults, JSON, a file or a device folder, and how the
 * classes that answer from it follow the current one. Parsing tests work on a returned profile and
 * leave the current one alone; the others install one through setCurrent or loadFile and then ask
 * SystemInfo, NetworkInfo, Device and the rest. The current profile is shared by the whole
 * process, so the fixture resets it after each test. Many expectations compare with default values
 * such as height 812 or SSID HomeWiFi, so a change of defaults shows up in several tests.
 */
#include "os/device/DeviceProfile.h"

#include <gtest/gtest.h>

#include "os/base/Log.h"
#include "os/base/TimeZone.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/device/Device.h"
#include "os/device/NetworkInfo.h"
#include "os/device/SystemInfo.h"
#include "os/device/TelephonyNetworkInfo.h"
#include "os/foundation/TestSupport.h"
#include "os/net/NetworkReachability.h"

namespace os::device {
namespace {

using foundation::testsupport::ScopedEnvironment;

class DeviceProfileTest : public ::testing::Test {
 protected:
  // The system time zone is put back as well, because a loaded profile can set it (Asia/Tokyo
  // below). A value left behind would make later tests depend on the order they run in.
  void TearDown() override {
    DeviceProfile::reset();
    TimeZone::setSystemTimeZone(nullptr);
  }
};

TEST_F(DeviceProfileTest, DefaultsDescribeACommonPhone) {
  const DeviceProfile& p = DeviceProfile::current();
  EXPECT_EQ(p.model, "iPhone10,3");
  EXPECT_EQ(p.systemName, "iOS");
  EXPECT_EQ(p.systemVersion, "14.0");
  EXPECT_EQ(p.screenWidth, 375);
  EXPECT_EQ(p.screenHeight, 812);
  EXPECT_EQ(p.scale, 3);
  // The insets list top first and bottom third: 44 at the top, 34 at the bottom.
  EXPECT_EQ(p.safeAreaInsets, (EdgeInsets{44, 0, 34, 0}));
  EXPECT_EQ(p.orientation, kDeviceOrientationPortrait);
  ASSERT_TRUE(p.carrier.has_value());
  EXPECT_EQ(p.radioAccessTechnology, kCTRadioAccessTechnologyLTE);
}

TEST_F(DeviceProfileTest, JSONOverridesWhatItNamesAndKeepsTheRest) {
  std::string error;
  // The input mixes plain keys, partly filled objects, a null and a whole number for a fractional
  // field, so each way of overriding a default is met once.
  auto profile = DeviceProfile::fromJSONData(os::dataFromString(R"({
      "model": "iPad8,1", "systemVersion": "12.4", "screenWidth": 834, "scale": 2,
      "safeAreaInsets": {"top": 24, "bottom": 20},
      "preferredLanguages": ["zh-Hans-CN", "en"],
      "carrier": null,
      "wifi": {"ssid": "Office"},
      "batteryLevel": 1, "advertisingTrackingEnabled": false,
      "existingPaths": ["/Applications/Installer.app"],
      "environment": {"DYLD_INSERT_LIBRARIES": "x.dylib"},
      "processorCount": 2
    })"),
                                             &error);
  // An ASSERT, since the lines below dereference the profile; on failure the parser's message is
  // printed.
  ASSERT_TRUE(profile) << error;
  EXPECT_EQ(profile->model, "iPad8,1");
  EXPECT_EQ(profile->systemVersion, "12.4");
  EXPECT_EQ(profile->screenWidth, 834);
  EXPECT_EQ(profile->screenHeight, 812);  // default kept
  EXPECT_EQ(profile->scale, 2);
  // The named top and bottom replace the default 44 and 34; left and right are not named and are
  // 0.
  EXPECT_EQ(profile->safeAreaInsets, (EdgeInsets{24, 0, 20, 0}));
  EXPECT_EQ(profile->preferredLanguages, (std::vector<std::string>{"zh-Hans-CN", "en"}));
  // An explicit null clears the carrier, whereas a key that is left out keeps the default, which
  // has one.
  EXPECT_FALSE(profile->carrier.has_value());
  ASSERT_TRUE(profile->wifi.has_value());
  EXPECT_EQ(profile->wifi->ssid, "Office");
  // A nested object is merged like the outer one: only ssid was given, so bssid stays at the WiFi
  // default.
  EXPECT_EQ(profile->wifi->bssid, WiFi{}.bssid);
  EXPECT_EQ(profile->batteryLevel, 1.0);
  EXPECT_FALSE(profile->advertisingTrackingEnabled);
  EXPECT_EQ(profile->existingPaths, (std::vector<std::string>{"/Applications/Installer.app"}));
  // The size is asserted first because the next line indexes the first entry.
  ASSERT_EQ(profile->environment.size(), 1u);
  EXPECT_EQ(profile->environment[0].second, "x.dylib");
  EXPECT_EQ(profile->processorCount, 2);

  // What toValue writes reads back the same.
  auto again = DeviceProfile::fromValue(profile->toValue(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(*again, *profile);
}

// Each failure has to return no profile and also name the offending key or problem, so that a user
// can find it in the file.
TEST_F(DeviceProfileTest, BadJSONIsAnErrorNotAGuess) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  // The rows go from text that does not parse, through JSON that is not an object, to single wrong
  // types. Nothing is coerced: 1.5 is no orientation, 1 is no boolean, and one number in a list of
  // strings rejects the whole list. A nested key is reported with its path, as in
  // safeAreaInsets.top.
  const Case cases[] = {
      {"{", "device profile"},
      {"[1, 2]", "object"},
      {R"({"screenWidth": "wide"})", "screenWidth"},
      {R"({"orientation": 1.5})", "orientation"},
      {R"({"preferredLanguages": ["en", 3]})", "preferredLanguages"},
      {R"({"safeAreaInsets": {"top": "x"}})", "safeAreaInsets.top"},
      {R"({"carrier": 5})", "carrier"},
      {R"({"advertisingTrackingEnabled": 1})", "advertisingTrackingEnabled"},
  };
  for (const Case& c : cases) {
    // A new string for each row, so a message from an earlier row cannot satisfy this one.
    std::string error;
    EXPECT_FALSE(DeviceProfile::fromJSONData(os::dataFromString(c.json), &error)) << c.json;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.json << " -> " << error;
  }
}

TEST_F(DeviceProfileTest, LoadFileFromAFileOrTheDeviceFolder) {
  ScopedEnvironment env;
  std::string file =
      env.write("profiles/pad.json", R"({"deviceName": "Pad", "preferredLanguages": ["ja-JP"],
                                         "timeZone": "Asia/Tokyo"})");
  ASSERT_TRUE(DeviceProfile::loadFile(file));
  EXPECT_EQ(DeviceProfile::current().deviceName, "Pad");
  // The languages and time zone reach the rest of the system.
  EXPECT_EQ(foundation::Environment::preferredLanguages(), (std::vector<std::string>{"ja-JP"}));
  EXPECT_EQ(TimeZone::systemTimeZone()->name(), "Asia/Tokyo");

  // A folder without a profile keeps the current one.
  ASSERT_TRUE(DeviceProfile::loadFile(env.device()));
  EXPECT_EQ(DeviceProfile::current().deviceName, "Pad");
  // Given a folder, loadFile looks for DeviceProfile.json in it. The same call succeeded just
  // before without that file, so true does not by itself mean that a profile was read.
  env.write("Device/DeviceProfile.json", R"({"deviceName": "Folder"})");
  ASSERT_TRUE(DeviceProfile::loadFile(env.device()));
  EXPECT_EQ(DeviceProfile::current().deviceName, "Folder");

  // A broken or missing file is reported and changes nothing.
  os::testing::LogCapture capture;
  std::string error;
  std::string broken = env.write("profiles/broken.json", "{nope");
  EXPECT_FALSE(DeviceProfile::loadFile(broken, &error));
  EXPECT_FALSE(error.empty());
  // The error argument may be left out; the failure is still returned.
  EXPECT_FALSE(DeviceProfile::loadFile(env.root() + "/missing.json"));
  EXPECT_EQ(DeviceProfile::current().deviceName, "Folder");
  EXPECT_TRUE(capture.contains("device profile"));
}

// Holds a reference across setCurrent: the old object must keep its own values, so setCurrent may
// not overwrite it in place.
TEST_F(DeviceProfileTest, ReferencesStayValidAcrossSetCurrent) {
  const DeviceProfile& before = DeviceProfile::current();
  DeviceProfile next;
  next.deviceName = "Next";
  DeviceProfile::setCurrent(next);
  EXPECT_EQ(before.deviceName, "iPhone");
  EXPECT_EQ(DeviceProfile::current().deviceName, "Next");
}

// First a profile with most things switched off, then the defaults again, asked through the same
// objects to show that they read the profile at the time of the call.
TEST_F(DeviceProfileTest, FacadesAnswerFromTheProfile) {
  DeviceProfile p;
  p.carrier.reset();
  p.radioAccessTechnology = "";
  p.wifi.reset();
  p.advertisingTrackingEnabled = false;
  p.batteryLevel = 0.25;
  p.batteryState = kBatteryStateCharging;
  p.networkIsWWAN = true;
  DeviceProfile::setCurrent(p);

  TelephonyNetworkInfo telephony;
  EXPECT_FALSE(telephony.subscriberCellularProvider().has_value());
  EXPECT_FALSE(telephony.currentRadioAccessTechnology().has_value());
  EXPECT_TRUE(NetworkInfo::copyCurrentNetworkInfo("en0").isNil());
  EXPECT_EQ(AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier(),
            "00000000-0000-0000-0000-000000000000");
  // A cellular network adds two flags to plain reachability: IsWWAN and TransientConnection.
  EXPECT_EQ(NetworkInfo::reachabilityFlags(), os::net::kReachabilityReachable |
                                                  os::net::kReachabilityIsWWAN |
                                                  os::net::kReachabilityTransientConnection);

  // The profile already says 0.25 and charging, yet the device gives -1 and unknown until
  // monitoring is switched on.
  auto device = Device::currentDevice();
  EXPECT_EQ(device->batteryLevel(), -1.0f);  // monitoring off
  EXPECT_EQ(device->batteryState(), kBatteryStateUnknown);
  device->setBatteryMonitoringEnabled(true);
  EXPECT_EQ(device->batteryLevel(), 0.25f);
  EXPECT_EQ(device->batteryState(), kBatteryStateCharging);
  // TearDown does not touch the monitoring switch, so the test turns it off again itself.
  device->setBatteryMonitoringEnabled(false);

  DeviceProfile::reset();
  // The telephony object was made under the earlier profile and must now see the default carrier.
  ASSERT_TRUE(telephony.subscriberCellularProvider().has_value());
  EXPECT_EQ(telephony.subscriberCellularProvider()->mobileCountryCode, "310");
  Value wifi = NetworkInfo::copyCurrentNetworkInfo("en0");
  EXPECT_EQ(wifi[kCNNetworkInfoKeySSID], Value("HomeWiFi"));
  EXPECT_EQ(wifi[kCNNetworkInfoKeySSIDData], Value(os::dataFromString("HomeWiFi")));
  // The phone is joined to a network here, but pdp_ip0 is not the first supported interface, so
  // the answer is nil.
  EXPECT_TRUE(NetworkInfo::copyCurrentNetworkInfo("pdp_ip0").isNil());
  EXPECT_EQ(NetworkInfo::reachabilityFlags(), os::net::kReachabilityReachable);
  EXPECT_EQ(AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier(),
            DeviceProfile{}.advertisingIdentifier);
}

// The supported interfaces are the profile's, in order; the joined network
// is on the first of them only.
TEST_F(DeviceProfileTest, SupportedInterfacesAndTheJoinedNetwork) {
  EXPECT_EQ(NetworkInfo::copySupportedInterfaces(), (std::vector<std::string>{"en0"}));
  std::string error;
  auto profile =
      DeviceProfile::fromJSONData(os::dataFromString(R"({"supportedInterfaces": ["en1", "en0"],
                             "wifi": {"bssid": "00:11:22:33:44:55"}})"),
                                  &error);
  ASSERT_TRUE(profile) << error;
  DeviceProfile::setCurrent(*profile);
  // With en1 listed first the joined network moves to it, and en0, though still supported, has
  // none.
  EXPECT_EQ(NetworkInfo::copySupportedInterfaces(), (std::vector<std::string>{"en1", "en0"}));
  EXPECT_EQ(NetworkInfo::copyCurrentNetworkInfo("en1")[kCNNetworkInfoKeyBSSID],
            Value("00:11:22:33:44:55"));
  EXPECT_TRUE(NetworkInfo::copyCurrentNetworkInfo("en0").isNil());

  // The default Wi-Fi network is still set in this profile; without an interface to carry it there
  // is nothing to report.
  DeviceProfile none;
  none.supportedInterfaces.clear();
  DeviceProfile::setCurrent(none);
  EXPECT_TRUE(NetworkInfo::copySupportedInterfaces().empty());
  EXPECT_TRUE(NetworkInfo::copyCurrentNetworkInfo("en0").isNil());
  // A single name is not accepted in place of a list.
  EXPECT_FALSE(
      DeviceProfile::fromJSONData(os::dataFromString(R"({"supportedInterfaces": "en0"})")));
}

TEST_F(DeviceProfileTest, SystemValuesComeFromTheProfileOrTheMachine) {
  // Unset: the machine's own values.
  EXPECT_GE(SystemInfo::processorCount(), 1);
  EXPECT_GT(SystemInfo::physicalMemory(), 0u);
  EXPECT_GT(SystemInfo::freeMemory(), 0);
  // The cast gives both sides the same signedness for the comparison.
  EXPECT_LE(SystemInfo::freeMemory(), static_cast<std::int64_t>(SystemInfo::physicalMemory()));
  EXPECT_GT(SystemInfo::bootTime(), 1e9);
  // Two calls must agree exactly, so the boot time may not drift between reads.
  EXPECT_EQ(SystemInfo::bootTime(), SystemInfo::bootTime());
  EXPECT_FALSE(SystemInfo::hostName().empty());
  EXPECT_GT(SystemInfo::totalDiskSpace(), 0u);
  // The CPU frequency has no fallback to the machine: unset in the profile means no value.
  EXPECT_FALSE(SystemInfo::sysctlInt("hw.cpufrequency").has_value());

  // Set: the profile wins.
  DeviceProfile p;
  p.processorCount = 6;
  p.physicalMemory = 3000000000;
  // Zero is a real setting here and must come back as 0, not be taken for unset; the free disk
  // space below is the same.
  p.freeMemory = 0;
  p.bootTime = 1700000000.75;
  p.hostName = "Johns-iPhone";
  p.diskTotalSpace = 64000000000;
  p.diskFreeSpace = 0;
  p.cpuFrequency = 2400000000;
  DeviceProfile::setCurrent(p);
  EXPECT_EQ(SystemInfo::sysctlInt("hw.ncpu"), 6);
  EXPECT_EQ(SystemInfo::sysctlInt(std::vector<int>{kCtlHw, kHwNCPU}), 6);
  // 3000000000 is above the 32-bit signed limit of 2147483647, so the result has to be wider than
  // that.
  EXPECT_EQ(SystemInfo::sysctlInt("hw.memsize"), 3000000000);
  EXPECT_EQ(SystemInfo::freeMemory(), 0);
  EXPECT_EQ(SystemInfo::sysctlInt(std::vector<int>{kCtlHw, kHwCPUFrequency}), 2400000000);
  // The fraction is dropped: 1700000000.75 is answered as whole seconds.
  EXPECT_EQ(SystemInfo::bootTime(), 1700000000.0);
  EXPECT_EQ(SystemInfo::sysctlString("kern.hostname"), "Johns-iPhone");
  EXPECT_EQ(SystemInfo::sysctlString(std::vector<int>{kCtlKern, kKernHostName}), "Johns-iPhone");
  EXPECT_EQ(SystemInfo::totalDiskSpace(), 64000000000u);
  EXPECT_EQ(SystemInfo::freeDiskSpace(), 0u);
  // The model was not changed in this profile, so the default one is answered, by name and by
  // number alike.
  EXPECT_EQ(SystemInfo::sysctlString("hw.machine"), "iPhone10,3");
  EXPECT_EQ(SystemInfo::sysctlString(std::vector<int>{kCtlHw, kHwMachine}), "iPhone10,3");
  EXPECT_FALSE(SystemInfo::sysctlString("hw.nothing").has_value());
  EXPECT_FALSE(SystemInfo::sysctlInt(std::vector<int>{kCtlHw, 999}).has_value());
}

}  // namespace
}  // namespace os::device
