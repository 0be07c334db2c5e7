// The device-data collector: the keys in order, the values of the task
// arguments, and what the static-info hash covers.
#include "VUDorUdedovuzIRE/Sources/ASSStaticInfoCollector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/internal_DeviceInfoMXXTIY.h"
#include "os/base/TimeZone.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"

namespace {

using os::Value;
using os::device::DeviceProfile;

// The device profile is process-wide, so it is kept before each test and put back afterwards;
// otherwise a changed carrier or screen would carry over into the next test.
class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = DeviceProfile::current(); }
  void TearDown() override { DeviceProfile::setCurrent(saved_); }
  // Keeps to the order the hash needs: generate, set IC4, then hash, with no dynamic value added.
  // A fresh collector each time means that two results can differ only through the arguments, IC4
  // or the state of the device.
  static std::string hashFor(const Value& args, const std::optional<std::string>& ic4 = "R") {
    ASSStaticInfoCollector collector;
    collector.generateStaticInfo(args);
    collector.updateIC4(ic4);
    return collector.getCurrentStaticInfoHash();
  }
  DeviceProfile saved_;
};

// The keys are compared as a list, so their order counts as well as their presence. IL3 and IE11
// to IE13 come right after IE10 because updateDynamicInfo writes them to the environment map, and
// IC5 follows ID19 because the user id goes to the device map. A key added to the collector has to
// be added here at its place.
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
  // The profile in use has all three sensors; their names follow the word "Sensors" without
  // separators.
  EXPECT_EQ(all["ID5"].str(),
            ASSCommonUtils::sha1FromString("SensorsAccelerometerGyroMagnetometer"));
  EXPECT_EQ(all["IE4"].str(), all["IE7"].str());
  char now[64];
  // This equals IE13 only if the clock does not move between updateDynamicInfo and this call, as
  // both texts carry six decimals.
  std::snprintf(now, sizeof now, "%f", os::dispatch::now());
  EXPECT_EQ(all["IE13"].str(), now);
}

// The two fallbacks are independent: a missing carrier makes IE8 read "WiFi" even though the
// device is off Wi-Fi here, while the missing access point leaves IL3 empty.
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
  // A SHA-1 digest has 20 bytes, written as two hex digits each.
  EXPECT_EQ(base.size(), 40u);
  // Time, uptime, access point and user id do not count.
  os::testing::advance(5000);
  DeviceProfile profile = saved_;
  profile.wifi->bssid = "00:11:22:33:44:55";
  DeviceProfile::setCurrent(profile);
  {
    // This collector goes through the steps in full, dynamic keys included, to show that hashing
    // too late gives another result than the base.
    ASSStaticInfoCollector collector;
    collector.generateStaticInfo(args);
    collector.updateIC4("R");
    collector.updateDynamicInfo();
    collector.updateUserID("someone");
    EXPECT_NE(collector.getCurrentStaticInfoHash(), base);  // after the dynamic keys: differs
  }
  // The clock and the access point have changed since the base was taken, yet the hash is the
  // same, because hashFor stops before the dynamic keys.
  EXPECT_EQ(hashFor(args), base);
  // Every other key does.
  EXPECT_NE(hashFor(Value::dict({{"zurav", "Z2"}, {"tid", "T"}})), base);
  EXPECT_NE(hashFor(Value::dict({{"zurav", "Z"}, {"tid", "T2"}})), base);
  EXPECT_NE(hashFor(args, "R2"), base);
  // Dropping IC4 altogether counts as a change, just as another value does.
  EXPECT_NE(hashFor(args, std::nullopt), base);
  // The sensors enter the hash through ID5, itself a digest of the sensor list.
  profile.hasGyroscope = false;
  DeviceProfile::setCurrent(profile);
  EXPECT_NE(hashFor(args), base);
}

// Each probe-backed key of the hash follows its device fact: changing the
// fact changes the hash; the dynamic facts do not.
TEST_F(CollectorTest, HashChangesWithEveryDeviceFact) {
  const Value args = Value::dict({{"zurav", "Z"}, {"tid", "T"}});
  const std::string base = hashFor(args);
  struct Case {
    const char* fact;
    // Lambdas without captures convert to this plain function pointer, so each row can carry its
    // own change. The advertisingIdentifier row switches tracking off instead of setting another
    // identifier.
    void (*change)(DeviceProfile&);
  } cases[] = {
      {"model", [](DeviceProfile& p) { p.model = "iPhone12,1"; }},
      {"systemVersion", [](DeviceProfile& p) { p.systemVersion = "15.1"; }},
      {"hostName", [](DeviceProfile& p) { p.hostName = "other-host"; }},
      {"carrier", [](DeviceProfile& p) { p.carrier->carrierName = "CMCC"; }},
      {"advertisingIdentifier", [](DeviceProfile& p) { p.advertisingTrackingEnabled = false; }},
      {"screen", [](DeviceProfile& p) { p.screenHeight = 896; }},
      {"processorCount", [](DeviceProfile& p) { p.processorCount = 64; }},
      {"cpuFrequency", [](DeviceProfile& p) { p.cpuFrequency = 1800000000; }},
      {"physicalMemory", [](DeviceProfile& p) { p.physicalMemory = 123456789; }},
      {"diskTotalSpace", [](DeviceProfile& p) { p.diskTotalSpace = 987654321; }},
      {"identifierForVendor", [](DeviceProfile& p) { p.identifierForVendor = "V2"; }},
      {"magnetometer", [](DeviceProfile& p) { p.hasMagnetometer = false; }},
  };
  for (const auto& c : cases) {
    // Each row starts from the saved profile, so a different hash can come only from the one fact
    // it names.
    DeviceProfile profile = saved_;
    c.change(profile);
    DeviceProfile::setCurrent(profile);
    EXPECT_NE(hashFor(args), base) << c.fact;
  }
  // The time zone's description (ID18) and the language (ID19).
  DeviceProfile::setCurrent(saved_);
  // The time zone and the languages are not part of the device profile, so TearDown does not
  // restore them. Each is put back by hand before the next check, or it would hide what that check
  // is meant to show.
  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Pacific/Chatham"));
  EXPECT_NE(hashFor(args), base) << "time zone";
  os::TimeZone::setSystemTimeZone(nullptr);
  const auto languages = os::foundation::Environment::preferredLanguages();
  os::foundation::Environment::setPreferredLanguages({"fr-CA"});
  EXPECT_NE(hashFor(args), base) << "language";
  os::foundation::Environment::setPreferredLanguages(languages);
  // Equality with the base shows that zone and languages are back as they were, so the last check
  // starts from the original state.
  EXPECT_EQ(hashFor(args), base);

  // Uptime, boot clock, access point and the interfaces that carry it do not.
  DeviceProfile profile = saved_;
  profile.wifi.reset();
  profile.supportedInterfaces = {"en0", "en1"};
  DeviceProfile::setCurrent(profile);
  os::testing::advance(86400);
  EXPECT_EQ(hashFor(args), base);
}

// An empty carrier name stays empty, unlike a missing carrier, which reads "WiFi". For IL3 the
// last interface of the list decides: with two interfaces, in either order, it has no network and
// the BSSID stays empty although the device is joined on the other.
TEST_F(CollectorTest, UnnamedCarrierAndWiFiOnAnEarlierInterface) {
  DeviceProfile profile = saved_;
  profile.carrier->carrierName = "";
  profile.supportedInterfaces = {"en0", "en1"};  // joined on en0, the last is en1
  DeviceProfile::setCurrent(profile);
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(Value::dict({}));
  collector.updateDynamicInfo();
  EXPECT_EQ(collector.environmentInfo["IE8"], Value(""));
  EXPECT_EQ(collector.environmentInfo["IL3"], Value(""));
  profile.supportedInterfaces = {"en1", "en0"};  // joined on en1, the last one has nothing
  DeviceProfile::setCurrent(profile);
  // IL3 is overwritten in place, so the same collector can be refreshed without generating the
  // static data again.
  collector.updateDynamicInfo();
  EXPECT_EQ(collector.environmentInfo["IL3"], Value(""));
  // With a single interface the joined one is also the last, so the BSSID is found.
  profile.supportedInterfaces = {"en0"};
  DeviceProfile::setCurrent(profile);
  collector.updateDynamicInfo();
  EXPECT_EQ(collector.environmentInfo["IL3"], Value(profile.wifi->bssid));
}

// A probe that raises gives its fallback, formatted as the key's form.
TEST_F(CollectorTest, RaisingProbesGiveTheirFallbacks) {
  internal_DeviceInfoMXXTIY::setProbeHookForTesting(
      [](std::string_view) { throw std::runtime_error("platform query failed"); });
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(Value::dict({{"zurav", "Z"}}));
  collector.updateDynamicInfo();
  // The hook is removed before the expectations, since it would otherwise also act on the probes
  // of later tests.
  internal_DeviceInfoMXXTIY::setProbeHookForTesting(nullptr);
  const Value all = collector.collectAllStaticData();
  // Text probes fall back to "", counts and sizes to "0". ID13 reads "0" and not "(null)" because
  // the fallback of the disk probe is not nil. ID4 and IE1 use no probe and keep their values.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"IE4", ""},  {"IE5", ""},   {"IE6", ""},   {"IE8", ""},   {"ID3", ""},
      {"ID7", ""},  {"ID10", "0"}, {"ID11", "0"}, {"ID12", "0"}, {"ID13", "0"},
      {"ID17", ""}, {"ID18", ""},  {"ID19", ""},  {"IA1", ""},   {"IA2", ""},
      {"IL3", ""},  {"IE11", ""},  {"IE12", ""},  {"ID4", "Z"},  {"IE1", "ios"},
  };
  for (const auto& c : cases) EXPECT_EQ(all[c.key], Value(c.value)) << c.key;
  // With no sensor list ID5 is the digest of the empty text, not an empty value.
  EXPECT_EQ(all["ID5"], Value(ASSCommonUtils::sha1FromString("")));
}

}  // namespace
