// VadUzuRDeviceInfoMXXTIY: the security SDK's device probes, the face its
// callers use. Each class operation calls the probe of the same name on
// internal_DeviceInfoMXXTIY inside a guard: when the internal probe raises,
// the operation answers the fallback noted beside it and never raises;
// otherwise it answers the internal result unchanged, an absent one
// included. See internal_DeviceInfoMXXTIY for what each probe asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"

class VadUzuRDeviceInfoMXXTIY {
 public:
  // The network status (0 to 5) of a reachability wrapper made for the host
  // (VadUzuRReachabilityMXXTIY); 0 when no wrapper can be made, the status
  // is outside 0 to 5, or the query raises. No internal counterpart.
  static std::int64_t reachabilityStatusForHost(const std::string& host);

  // Fallback "" for each of these texts.
  static std::string systemVersion();
  static std::string systemName();
  static std::string bundleIdentifier();
  static std::string screenSize();  // "%.0f*%.0f" in points
  static std::string deviceName();
  static std::string machineIdentifier();  // "hw.machine"
  static std::string kernelHostName();     // "kern.hostname"
  static std::string machineModel();       // "hw.machine" again
  static std::string screenWidth();
  static std::string screenHeight();
  static std::string applicationIdentifier();
  static std::string applicationBuild();
  static std::string timeZoneDescription();
  static std::string bootTime();  // "%f"; "%f" of -1 when unknown
  static std::string upTime();    // "%f"
  // "Sensors" then "Accelerometer", "Gyro", "Magnetometer" for each present.
  static std::string sensorList();

  // Texts that may be absent; fallback "".
  static std::optional<std::string> vendorIdentifier();
  static std::optional<std::string> advertisingIdentifier();
  static std::optional<std::string> wifiBSSID();
  // Absent when the array is empty or missing.
  static std::optional<std::string> preferredLanguage();
  // Absent without a SIM provider.
  static std::optional<std::string> mobileNetworkCode();
  static std::optional<std::string> mobileCountryCode();
  // The SIM provider's name, "WiFi" without a provider; absent when unnamed.
  static std::optional<std::string> carrierName();

  // Fallback 0.
  static std::int64_t cpuFrequency();
  static std::int64_t cpuCount();
  static std::uint64_t physicalMemory();
  static float batteryLevel();
  static std::int64_t batteryState();
  // The home file system's size in bytes, nil when it cannot be read; the
  // free size in bytes. Fallback the number 0.
  static os::Value totalDiskSpace();
  static os::Value freeDiskSpace();
  // The current network information of the last supported interface, or
  // nil. Fallback nil.
  static os::Value currentNetworkInfo();
  // The biometric domain state of a "LAContext" object (looked up by name);
  // absent when the class, an instance, one of its two operations or the
  // policy is missing. Fallback absent.
  static std::optional<os::Data> biometricDomainState();

  // Always 0; no internal counterpart.
  static std::uint16_t reservedProbeA() { return 0; }
  static std::uint16_t reservedProbeB() { return 0; }
};
