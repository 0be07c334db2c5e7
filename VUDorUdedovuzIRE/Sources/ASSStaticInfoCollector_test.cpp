// The device-data collector: the keys in order, the values of the task
// arguments, and what the static-info hash covers.
#include "VUDorUdedovuzIRE/Sources/ASSStaticInfoCollector.h"

#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"

namespace {

using os::Value;
using os::device::DeviceProfile;

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = DeviceProfile::current(); }
  void TearDown() override { DeviceProfile::setCurrent(saved_); }
  static std::string hashFor(const Value& args, const std::optional<std::string>& ic4 = "R") {
    ASSStaticInfoCollector collector;
    collector.generateStaticInfo(args);
    collector.updateIC4(ic4);
    return collector.getCurrentStaticInfoHash();
  }
  DeviceProfile saved_;
};

TEST_F(CollectorTest, KeysInOrderAndArguments) {
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(Value::dict({{"zurav", "Z"}, {"tid", 7}}));
  collector.updateIC4("R");
  collector.updateDynamicInfo();
  collector.updateUserID("");
  const Value all = collector.collectAllStaticData();
  const std::vector<std::string> expected = {
      "IE1",  "IE4",  "IE5",  "IE6",  "IE7",  "IE8",  "IE10", "IL3",  "IE11", "IE12",
      "IE13", "ID1",  "ID2",  "ID3",  "ID4",  "ID5",  "ID7",  "ID8",  "ID9",  "ID10",
      "ID11", "ID12", "ID13", "ID15", "ID16", "ID17", "ID18", "ID19", "IC5",  "IA1",
      "IA2",  "IA3",  "IA4",  "IC1",  "IC2",  "IC3",  "IC4"};
  EXPECT_EQ(all.keys(), expected);
  EXPECT_EQ(all["IE1"].str(), "ios");
  EXPECT_EQ(all["IE10"].str(), "deviceinfo-iossdk-v1001");
  EXPECT_EQ(all["IA3"].str(), "VUDorUdedovuzIRE");
  EXPECT_EQ(all["IA4"].str(), "1.3.4.20180409");
  EXPECT_EQ(all["ID4"].str(), "Z");
  EXPECT_EQ(all["IC2"].str(), "Z");
  EXPECT_EQ(all["IC1"].str(), "");  // a number counts as empty
  EXPECT_EQ(all["ID5"].str(),
            ASSCommonUtils::sha1FromString("SensorsAccelerometerGyroMagnetometer"));
  EXPECT_EQ(all["IE4"].str(), all["IE7"].str());
  char now[64];
  std::snprintf(now, sizeof now, "%f", os::dispatch::now());
  EXPECT_EQ(all["IE13"].str(), now);
}

TEST_F(CollectorTest, NoSimAndOffWiFi) {
  DeviceProfile profile = saved_;
  profile.carrier.reset();
  profile.wifi.reset();
  DeviceProfile::setCurrent(profile);
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(Value::dict({}));
  collector.updateDynamicInfo();
  EXPECT_EQ(collector.environmentInfo["IE8"].str(), "WiFi");
  EXPECT_EQ(collector.environmentInfo["IL3"].str(), "");
}

TEST_F(CollectorTest, HashCoversStaticDataOnly) {
  const Value args = Value::dict({{"zurav", "Z"}, {"tid", "T"}});
  const std::string base = hashFor(args);
  EXPECT_EQ(base.size(), 40u);
  // Time, uptime, access point and user id do not count.
  os::testing::advance(5000);
  DeviceProfile profile = saved_;
  profile.wifi->bssid = "00:11:22:33:44:55";
  DeviceProfile::setCurrent(profile);
  {
    ASSStaticInfoCollector collector;
    collector.generateStaticInfo(args);
    collector.updateIC4("R");
    collector.updateDynamicInfo();
    collector.updateUserID("someone");
    EXPECT_NE(collector.getCurrentStaticInfoHash(), base);  // after the dynamic keys: differs
  }
  EXPECT_EQ(hashFor(args), base);
  // Every other key does.
  EXPECT_NE(hashFor(Value::dict({{"zurav", "Z2"}, {"tid", "T"}})), base);
  EXPECT_NE(hashFor(Value::dict({{"zurav", "Z"}, {"tid", "T2"}})), base);
  EXPECT_NE(hashFor(args, "R2"), base);
  EXPECT_NE(hashFor(args, std::nullopt), base);
  profile.hasGyroscope = false;
  DeviceProfile::setCurrent(profile);
  EXPECT_NE(hashFor(args), base);
}

}  // namespace
