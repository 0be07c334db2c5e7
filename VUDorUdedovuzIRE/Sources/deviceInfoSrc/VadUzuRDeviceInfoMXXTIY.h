// VadUzuRDeviceInfoMXXTIY: the security SDK's device probes. Each asks the
// platform one thing; texts that cannot be had are absent or empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/base/Value.h"

class VadUzuRDeviceInfoMXXTIY {
 public:
  static std::int64_t reachabilityStatusForHost(const std::string& host);
  static std::string bundleIdentifier();
  static std::string applicationBuild();
  static std::string systemVersion();
  static std::string machineIdentifier();  // "hw.machine"
  static std::string machineModel();       // "hw.machine" again
  static std::string kernelHostName();     // "kern.hostname"
  // The SIM provider's name, "WiFi" without a provider; absent when unnamed.
  static std::optional<std::string> carrierName();
  static std::string advertisingIdentifier();
  static std::string vendorIdentifier();
  static std::string screenSize();  // "%.0f*%.0f" in points
  static std::string screenWidth();
  static std::string screenHeight();
  static std::int64_t cpuCount();
  static std::int64_t cpuFrequency();
  static std::uint64_t physicalMemory();
  // The home file system's size in bytes; nil when it cannot be read.
  static os::Value totalDiskSpace();
  // The free size of that file system in bytes; the number 0 when unknown.
  static os::Value freeDiskSpace();
  // Read with battery monitoring on; the monitoring setting found is put
  // back afterwards.
  static float batteryLevel();
  static int batteryState();
  // Always 0.
  static std::uint16_t reservedProbeA() { return 0; }
  static std::uint16_t reservedProbeB() { return 0; }
  // The biometric domain state of a "LAContext" object (looked up by name);
  // absent when the class, one of its operations or the policy is missing.
  static std::optional<os::Value> biometricDomainState();
  static std::string timeZoneDescription();
  static std::string preferredLanguage();
  // "Sensors" then "Accelerometer", "Gyro", "Magnetometer" for each present.
  static std::string sensorList();
  // The current network information of the last supported interface, or nil.
  static os::Value currentNetworkInfo();
  static double bootTime();  // -1 when unknown
  static double upTime();
};
