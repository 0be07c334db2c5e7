// internal_DeviceInfoMXXTIY: the platform queries behind the security SDK's
// device probes, as class operations. Each asks os for one thing and may
// raise when the platform does; VadUzuRDeviceInfoMXXTIY is the face callers
// use, which catches that and answers a fixed fallback instead.
//
// Sources: kernel values, processors, memory, boot time, uptime, host name
// and disk sizes from os::device::SystemInfo (the device profile, else this
// machine); device, battery and identifiers from os::device::Device and the
// advertising-identifier manager; carrier from the process's one telephony
// object (VadUzuRPhoneInfoHolderMXXTIY); Wi-Fi from os::device::NetworkInfo;
// motion sensors from os::device::MotionManager; screen from os::ui::Screen;
// bundle, languages and time zone from os/foundation and os/base; the
// biometric context class "LAContext" by name from os/runtime (this platform
// registers none, so that probe answers absent).
//
// Absent texts are nullopt (the platform's nil); the probes keep no state
// and are safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/runtime/Class.h"

class internal_DeviceInfoMXXTIY {
 public:
  static std::string systemVersion();
  static std::string systemName();
  static std::string bundleIdentifier();
  // "%.0f*%.0f" of the main screen's bounds in points.
  static std::string screenSize();
  static std::string deviceName();
  // Absent when the device gives no identifier for vendor.
  static std::optional<std::string> vendorIdentifier();
  // internal_getAdvIdDisabled.
  static std::optional<std::string> advertisingIdentifier();
  static std::string machineIdentifier();  // "hw.machine"
  static std::int64_t cpuFrequency();      // hardware entry 15
  static std::int64_t cpuCount();          // hardware entry 3
  // Size and free size in bytes of the file system holding the home folder;
  // nil when it cannot be read (the size) / a number (the free size).
  static os::Value totalDiskSpace();
  static os::Value freeDiskSpace();
  // Read with battery monitoring on; the monitoring setting found is put
  // back afterwards, so a probe neither leaves monitoring on nor turns off
  // the application's own.
  static float batteryLevel();
  static std::int64_t batteryState();
  // The BSSID of the last supported interface that has one; absent when none
  // has.
  static std::optional<std::string> wifiBSSID();
  static std::string kernelHostName();  // "kern.hostname"
  static std::string machineModel();    // "hw.machine" again
  static std::string screenWidth();     // "%.0f"
  static std::string screenHeight();    // "%.0f"
  static std::uint64_t physicalMemory();
  static std::string applicationIdentifier();
  // The main bundle's "CFBundleVersion".
  static std::string applicationBuild();
  // The current network information of the last supported interface, even
  // when that one has none (nil); nil when there is no interface.
  static os::Value currentNetworkInfo();
  // The first of the standard user defaults' "AppleLanguages"; absent when
  // the array is empty or missing.
  static std::optional<std::string> preferredLanguage();
  // The system time zone's description (os::TimeZone::description).
  static std::string timeZoneDescription();
  // The SIM provider's network and country codes; absent without a provider.
  static std::optional<std::string> mobileNetworkCode();
  static std::optional<std::string> mobileCountryCode();
  // "%f" of the kernel boot time in whole seconds; "%f" of -1 when unknown.
  static std::string bootTime();
  // "%f" of the seconds since boot.
  static std::string upTime();
  // "Sensors" then "Accelerometer", "Gyro", "Magnetometer" for each present.
  static std::string sensorList();
  // The domain state of a new "LAContext" (looked up by name) when it can
  // evaluate the biometric policy; absent otherwise.
  static std::optional<os::Data> biometricDomainState();
  // The same for a given context class (nullptr: absent). The class needs
  // a factory and the operations "canEvaluatePolicy:error:" and
  // "evaluatedPolicyDomainState" (data).
  static std::optional<os::Data> biometricDomainStateOfClass(
      const os::runtime::Class* contextClass);
  // The SIM provider's name (absent when unnamed); "WiFi" without a provider.
  static std::optional<std::string> carrierName();

  // Helpers. A kernel text value by name, up to its first zero byte; the
  // empty text when it cannot be read.
  static std::string stringForSysctlName(const char* name);
  // A kernel hardware value (category 6, the given entry) as a signed 32-bit
  // value, widened; 0 when it cannot be read.
  static std::int64_t intForHardwareSysctl(std::uint32_t entry);
  // The advertising identifier's UUID text; absent when the manager or its
  // identifier is missing.
  static std::optional<std::string> internal_getAdvIdDisabled();
  // Calls the operation on the context with the policy 1 (device owner
  // authentication with biometrics) and a null error; its Boolean answer.
  static bool checkPolicy(os::Object& context, const os::runtime::Method& selector);

  // Declared by the layer; no probe uses them.
  os::MutableArray assets;
  os::MutableDict record;

  // Tests: a hook called with the probe's name ("systemVersion", ...) as
  // each probe starts, before it asks the platform. A hook that throws
  // stands for a platform query that raises. Empty: no hook. Thread-safe.
  using ProbeHook = std::function<void(std::string_view probe)>;
  static void setProbeHookForTesting(ProbeHook hook);
};
