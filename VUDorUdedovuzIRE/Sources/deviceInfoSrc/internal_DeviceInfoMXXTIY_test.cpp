// The internal probes under set device profiles, the biometric probe with a
// registered "LAContext", and the public face's fallbacks when a probe
// raises.
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/internal_DeviceInfoMXXTIY.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"
#include "os/base/TimeZone.h"
#include "os/device/DeviceProfile.h"
#include "os/foundation/Environment.h"
#include "os/runtime/ClassBuilder.h"

namespace {

using os::Value;
using os::device::DeviceProfile;
using Internal = internal_DeviceInfoMXXTIY;
using Probe = VadUzuRDeviceInfoMXXTIY;

// A stand-in for the platform's biometric context. What it answers is set
// per test; by default it cannot evaluate the policy, so the probe answers
// absent as it does where no context class exists.
struct BiometricScenario {
  // False makes the factory return nullptr, the case where the class exists but gives no object.
  bool canMake = true;
  bool canEvaluate = false;
  // Data by default, so a test that only turns canEvaluate on gets a complete successful answer.
  Value state = Value(os::dataFromString("domain-state"));
  std::vector<Value> policyArguments;  // what canEvaluatePolicy:error: received
};

// The registered class outlives any single test and its lambdas capture nothing, so they reach the
// current settings through this one shared object. The fixture's TearDown assigns a fresh one.
BiometricScenario& scenario() {
  static BiometricScenario s;
  return s;
}

class FakeLAContext : public os::Object {
 public:
  std::string className() const override { return "LAContext"; }
};

// Has the policy check but not the domain state.
class FakeContextWithoutState : public os::Object {
 public:
  // Registered below with no factory either. The probe never gets that far, because the missing
  // domain-state operation stops it before it would create an object.
  std::string className() const override { return "BiometricContextWithoutState"; }
};

// The lambdas read scenario() when they are called, not when they are registered, so a test can
// change the answers at any time before it runs the probe.
OS_RUNTIME_REGISTER(FakeLAContext) {
  os::runtime::ClassBuilder<FakeLAContext>("LAContext")
      .factory([]() -> std::shared_ptr<os::Object> {
        if (!scenario().canMake) return nullptr;
        return std::make_shared<FakeLAContext>();
      })
      .method("canEvaluatePolicy:error:",
              [](FakeLAContext&, const os::runtime::Arguments& args) {
                // Keeps the arguments so that a test can check what checkPolicy passed, not just
                // what came of it.
                scenario().policyArguments = args;
                return scenario().canEvaluate;
              })
      .method("evaluatedPolicyDomainState", [](FakeLAContext&) { return scenario().state; });
  os::runtime::ClassBuilder<FakeContextWithoutState>("BiometricContextWithoutState")
      .method("canEvaluatePolicy:error:", [](FakeContextWithoutState&) { return true; });
}

// These tests change five pieces of process-wide state: the hook, the scenario, the device
// profile, the system time zone and the preferred languages. The languages are the only one saved
// beforehand; the others go back to a known default.
class InternalProbesTest : public ::testing::Test {
 protected:
  void SetUp() override { languages_ = os::foundation::Environment::preferredLanguages(); }
  void TearDown() override {
    // The hook must not outlive its test. The one set in the fallback test refers to a local set
    // that no longer exists once the test body has returned.
    Internal::setProbeHookForTesting(nullptr);
    scenario() = BiometricScenario();
    DeviceProfile::reset();
    os::TimeZone::setSystemTimeZone(nullptr);
    os::foundation::Environment::setPreferredLanguages(languages_);
  }
  // Makes a profile from JSON current. Keys left out keep their defaults, so "{}" means the
  // default phone and a row needs to name only what it changes. ASSERT_TRUE returns from this
  // helper alone, which is why a text that does not parse leaves the profile in force unchanged.
  static void setProfile(const char* json) {
    std::string error;
    auto profile = DeviceProfile::fromJSONData(os::dataFromString(json), &error);
    ASSERT_TRUE(profile) << error;
    DeviceProfile::setCurrent(*profile);
  }
  std::vector<std::string> languages_;
};

TEST_F(InternalProbesTest, BiometricStateComesFromARegisteredContextThatCanEvaluate) {
  scenario().canEvaluate = true;
  auto state = Probe::biometricDomainState();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(*state, os::dataFromString("domain-state"));
  // The policy "device owner authentication with biometrics" and a null error.
  ASSERT_EQ(scenario().policyArguments.size(), 2u);
  // Checks the arguments by position, as checkPolicy builds them: the policy number first, then
  // nil for the error.
  EXPECT_EQ(scenario().policyArguments[0], Value(1));
  EXPECT_TRUE(scenario().policyArguments[1].isNil());
}

// Each row breaks one step of biometricDomainStateOfClass and leaves the others able to succeed,
// so an absent answer can come only from that step. In the "no context object" row, for example,
// the policy would be granted and the state is data, but createInstance gives nothing.
TEST_F(InternalProbesTest, BiometricStateIsAbsentAtEveryFailingStep) {
  struct Case {
    const char* what;
    bool canMake, canEvaluate;
    Value state;
  } cases[] = {
      {"policy cannot be evaluated", true, false, Value(os::dataFromString("s"))},
      {"no context object", false, true, Value(os::dataFromString("s"))},
      {"state missing", true, true, Value()},
      {"state not data", true, true, Value("text")},
  };
  for (const auto& c : cases) {
    // All three settings are assigned on every pass, so a row never inherits one from the row
    // before.
    scenario().canMake = c.canMake;
    scenario().canEvaluate = c.canEvaluate;
    scenario().state = c.state;
    EXPECT_FALSE(Probe::biometricDomainState().has_value()) << c.what;
  }
  // No class, and a class without the domain-state operation.
  EXPECT_FALSE(Internal::biometricDomainStateOfClass(nullptr).has_value());
  EXPECT_FALSE(Internal::biometricDomainStateOfClass(
                   os::runtime::Class::named("BiometricContextWithoutState"))
                   .has_value());
}

// Every public probe asks the internal probe of the same name, and when that
// raises answers its fallback.
TEST_F(InternalProbesTest, PublicProbesGoThroughTheInternalOnesAndFallBack) {
  std::set<std::string> asked;
  // The name is recorded before the throw, so a probe counts as asked even though it never reaches
  // the platform. A set is used because neither the order nor repeats matter.
  Internal::setProbeHookForTesting([&](std::string_view probe) {
    asked.emplace(probe);
    throw std::runtime_error("platform query failed");
  });
  // The list calls all of these probes before the first comparison. An exception that got past the
  // public face would therefore end the test here.
  for (const auto& text :
       {Probe::systemVersion(), Probe::systemName(), Probe::bundleIdentifier(), Probe::screenSize(),
        Probe::deviceName(), Probe::machineIdentifier(), Probe::kernelHostName(),
        Probe::machineModel(), Probe::screenWidth(), Probe::screenHeight(),
        Probe::applicationIdentifier(), Probe::applicationBuild(), Probe::timeZoneDescription(),
        Probe::bootTime(), Probe::upTime(), Probe::sensorList()})
    EXPECT_EQ(text, "");
  // The fallback of these probes is a present but empty text, not nullopt. A caller can thus tell
  // a query that raised from one that found nothing.
  for (const auto& text :
       {Probe::vendorIdentifier(), Probe::advertisingIdentifier(), Probe::wifiBSSID(),
        Probe::preferredLanguage(), Probe::mobileNetworkCode(), Probe::mobileCountryCode(),
        Probe::carrierName()})
    EXPECT_EQ(text, std::optional<std::string>(""));
  EXPECT_EQ(Probe::cpuFrequency(), 0);
  EXPECT_EQ(Probe::cpuCount(), 0);
  EXPECT_EQ(Probe::physicalMemory(), 0u);
  EXPECT_EQ(Probe::batteryLevel(), 0.0f);
  EXPECT_EQ(Probe::batteryState(), 0);
  // The fallback is the number 0, whereas a total size that cannot be read without raising is nil.
  EXPECT_EQ(Probe::totalDiskSpace(), Value(0));
  EXPECT_EQ(Probe::freeDiskSpace(), Value(0));
  EXPECT_TRUE(Probe::currentNetworkInfo().isNil());
  // With evaluation allowed and the default state being data, this probe would succeed if it ran
  // to its end. The absent answer therefore comes from the hook's exception.
  scenario().canEvaluate = true;
  EXPECT_FALSE(Probe::biometricDomainState().has_value());

  // Compared for equality, so it catches both directions: a public probe that skips its internal
  // one leaves a name missing, and a changed hook name shows up as an extra. A new probe needs a
  // call above and a name here.
  const std::set<std::string> expected = {"systemVersion",
                                          "systemName",
                                          "bundleIdentifier",
                                          "screenSize",
                                          "deviceName",
                                          "machineIdentifier",
                                          "kernelHostName",
                                          "machineModel",
                                          "screenWidth",
                                          "screenHeight",
                                          "applicationIdentifier",
                                          "applicationBuild",
                                          "timeZoneDescription",
                                          "bootTime",
                                          "upTime",
                                          "sensorList",
                                          "vendorIdentifier",
                                          "advertisingIdentifier",
                                          "wifiBSSID",
                                          "preferredLanguage",
                                          "mobileNetworkCode",
                                          "mobileCountryCode",
                                          "carrierName",
                                          "cpuFrequency",
                                          "cpuCount",
                                          "physicalMemory",
                                          "batteryLevel",
                                          "batteryState",
                                          "totalDiskSpace",
                                          "freeDiskSpace",
                                          "currentNetworkInfo",
                                          "biometricDomainState"};
  EXPECT_EQ(asked, expected);
}

// The rows separate the three ways provider data can be missing. A null carrier gives the "WiFi"
// name and no codes; an empty name is absent while the codes remain; empty codes are absent while
// the name remains. The "00" row also shows that a network code keeps its leading zeros.
TEST_F(InternalProbesTest, CarrierAndNetworkCodes) {
  struct Case {
    const char* profile;
    std::optional<std::string> name, country, network;
  } cases[] = {
      {R"({})", "T-Mobile", "310", "260"},
      {R"({"carrier": null})", "WiFi", std::nullopt, std::nullopt},
      {R"({"carrier": {"carrierName": "", "mobileCountryCode": "460",
                       "mobileNetworkCode": "00"}})",
       std::nullopt, "460", "00"},
      {R"({"carrier": {"carrierName": "CMCC", "mobileCountryCode": "",
                       "mobileNetworkCode": ""}})",
       "CMCC", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    setProfile(c.profile);
    EXPECT_EQ(Probe::carrierName(), c.name) << c.profile;
    EXPECT_EQ(Probe::mobileCountryCode(), c.country) << c.profile;
    EXPECT_EQ(Probe::mobileNetworkCode(), c.network) << c.profile;
  }
}

// currentNetworkInfo reads the last supported interface even when only an
// earlier one is joined; wifiBSSID takes any interface that has a BSSID.
TEST_F(InternalProbesTest, WiFiOnOneOfSeveralInterfaces) {
  struct Case {
    const char* profile;
    // Whether currentNetworkInfo is expected to give a dictionary; false means the last interface
    // is not joined or there is none.
    bool info;
    std::optional<std::string> bssid;
  } cases[] = {
      {R"({"wifi": {"bssid": "aa:bb"}})", true, "aa:bb"},
      {R"({"wifi": {"bssid": "aa:bb"}, "supportedInterfaces": ["en0", "en1"]})", false, "aa:bb"},
      {R"({"wifi": {"bssid": "aa:bb"}, "supportedInterfaces": ["en1", "en0"]})", false, "aa:bb"},
      {R"({"wifi": null})", false, std::nullopt},
      {R"({"supportedInterfaces": []})", false, std::nullopt},
  };
  // The second and third rows swap en0 and en1 and expect the same results, so the joined
  // interface is the first one listed, whatever its name. With two entries the last has no
  // network, which makes the information nil while the BSSID loop still keeps "aa:bb".
  for (const auto& c : cases) {
    setProfile(c.profile);
    const Value info = Probe::currentNetworkInfo();
    EXPECT_EQ(info.isDict(), c.info) << c.profile;
    // The key is looked up only where a dictionary is expected.
    if (c.info) {
      EXPECT_EQ(info["BSSID"], Value("aa:bb"));
    }
    EXPECT_EQ(Probe::wifiBSSID(), c.bssid) << c.profile;
  }
}

// The numbers are picked for their width: the memory and disk sizes exceed 32 bits signed and must
// survive whole, while the CPU frequency must be cut. The boot time has a fraction, .7, to show
// that it is dropped and not rounded up.
TEST_F(InternalProbesTest, KernelAndHardwareValues) {
  setProfile(R"({"model": "iPhone12,1", "hostName": "Lis-iPhone", "processorCount": 6,
                 "physicalMemory": 4000000000, "cpuFrequency": 2400000000,
                 "diskTotalSpace": 64000000000, "diskFreeSpace": 1000,
                 "bootTime": 1600000000.7})");
  EXPECT_EQ(Probe::machineIdentifier(), "iPhone12,1");
  EXPECT_EQ(Probe::machineModel(), "iPhone12,1");
  EXPECT_EQ(Probe::kernelHostName(), "Lis-iPhone");
  EXPECT_EQ(Probe::cpuCount(), 6);
  // One 4-byte read: a frequency above 2^31 comes back as its signed low half.
  EXPECT_EQ(Probe::cpuFrequency(), static_cast<std::int32_t>(2400000000u));
  EXPECT_EQ(Probe::physicalMemory(), 4000000000u);
  EXPECT_EQ(Probe::totalDiskSpace(), Value(std::uint64_t{64000000000}));
  EXPECT_EQ(Probe::freeDiskSpace(), Value(std::uint64_t{1000}));
  EXPECT_EQ(Probe::bootTime(), "1600000000.000000");  // whole seconds
  const std::string up = Probe::upTime();
  // The next line subtracts 7 from an unsigned size, which would wrap on a shorter text. "%f"
  // prints six decimals, so the point is the seventh character from the end: in "12.500000", of 9
  // characters, it is at index 2.
  ASSERT_GT(up.size(), 7u);
  EXPECT_EQ(up.substr(up.size() - 7, 1), ".");
  EXPECT_GT(std::stod(up), 0);

  setProfile(R"({})");  // the phone does not answer the CPU frequency
  EXPECT_EQ(Probe::cpuFrequency(), 0);
  // Calls the helpers directly to reach their unreadable branch, since the probes ask only for
  // fixed names and entries.
  EXPECT_EQ(Internal::stringForSysctlName("hw.nosuchvalue"), "");
  EXPECT_EQ(Internal::intForHardwareSysctl(99), 0);
}

TEST_F(InternalProbesTest, IdentifiersLanguageAndTimeZone) {
  setProfile(R"({"identifierForVendor": "", "advertisingTrackingEnabled": false,
                 "deviceName": "Li's phone", "systemName": "iOS", "systemVersion": "12.4"})");
  // An empty vendor identifier is absent. The advertising one still has text with tracking off,
  // and nonEmpty looks only at whether there is any.
  EXPECT_FALSE(Probe::vendorIdentifier().has_value());
  EXPECT_EQ(Probe::advertisingIdentifier(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(Probe::deviceName(), "Li's phone");
  EXPECT_EQ(Probe::systemName(), "iOS");
  EXPECT_EQ(Probe::systemVersion(), "12.4");
  DeviceProfile::reset();
  // Compared with a newly built profile instead of literals, so the test keeps holding if the
  // default identifiers change.
  EXPECT_EQ(Probe::vendorIdentifier(), DeviceProfile{}.identifierForVendor);
  EXPECT_EQ(Probe::advertisingIdentifier(), DeviceProfile{}.advertisingIdentifier);

  // The languages belong to the environment and not to the device profile, so the reset above does
  // not touch them. Only the first entry is returned; the empty list below takes the count check
  // and is absent.
  os::foundation::Environment::setPreferredLanguages({"zh-Hans-CN", "en"});
  EXPECT_EQ(Probe::preferredLanguage(), "zh-Hans-CN");
  os::foundation::Environment::setPreferredLanguages({});
  EXPECT_FALSE(Probe::preferredLanguage().has_value());

  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Asia/Shanghai"));
  // The offset is in seconds: 8 hours times 3600 is 28800.
  EXPECT_EQ(Probe::timeZoneDescription(), "Asia/Shanghai (GMT+8) offset 28800");
}

// Whole-number texts without a decimal point show that "%.0f" is used, and the combined text must
// match the two single ones.
TEST_F(InternalProbesTest, ScreenTexts) {
  setProfile(R"({"screenWidth": 414, "screenHeight": 896})");
  EXPECT_EQ(Probe::screenSize(), "414*896");
  EXPECT_EQ(Probe::screenWidth(), "414");
  EXPECT_EQ(Probe::screenHeight(), "896");
}

}  // namespace
