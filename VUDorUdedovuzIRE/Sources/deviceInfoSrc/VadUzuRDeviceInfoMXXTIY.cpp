/*
 * Puts an exception barrier around the device probes. Each operation hands guarded a function of
 * internal_DeviceInfoMXXTIY and the fallback to answer if it throws; the host status operation
 * hands it a lambda that works through the reachability wrapper instead. Nothing is cached here,
 * so each call runs its probe again.
 */
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRReachabilityMXXTIY.h"
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/internal_DeviceInfoMXXTIY.h"

using Internal = internal_DeviceInfoMXXTIY;

namespace {

// The probe's answer, or the fallback when it raises anything.
template <typename Probe, typename Fallback>
auto guarded(Probe probe, Fallback fallback) -> decltype(probe()) {
  // The return type is the probe's own, and the fallback is converted to it. The call has to stay
  // inside the try block, since that is where a throwing probe is caught; the exception itself is
  // dropped, so a caller sees only the fallback.
  try {
    return probe();
  } catch (...) {
    return fallback;
  }
}

// An optional that holds an empty text, not an empty optional: a probe that throws gives "", while
// one that finds nothing gives an absent value.
const std::optional<std::string> kEmptyText = std::string();

}  // namespace

std::int64_t VadUzuRDeviceInfoMXXTIY::reachabilityStatusForHost(const std::string& host) {
  // The lambda spells out its return type because its returns mix a plain 0 with a 64-bit status,
  // which could otherwise not be deduced to one type.
  return guarded(
      [&]() -> std::int64_t {
        auto wrapper = VadUzuRReachabilityMXXTIY::reachabilityWithHostName(host);
        if (!wrapper) return 0;
        const std::int64_t status = wrapper->currentReachabilityStatus();
        // Keeps the promised range whatever the wrapper answers: 4 passes unchanged, 6 or -1
        // becomes 0. A result of 0 therefore also covers a failed query.
        return (status >= 0 && status <= 5) ? status : 0;
      },
      std::int64_t{0});
}

std::string VadUzuRDeviceInfoMXXTIY::systemVersion() {
  return guarded(&Internal::systemVersion, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::systemName() {
  return guarded(&Internal::systemName, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::bundleIdentifier() {
  return guarded(&Internal::bundleIdentifier, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::screenSize() {
  return guarded(&Internal::screenSize, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::deviceName() {
  return guarded(&Internal::deviceName, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::machineIdentifier() {
  return guarded(&Internal::machineIdentifier, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::kernelHostName() {
  return guarded(&Internal::kernelHostName, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::machineModel() {
  return guarded(&Internal::machineModel, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::screenWidth() {
  return guarded(&Internal::screenWidth, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::screenHeight() {
  return guarded(&Internal::screenHeight, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::applicationIdentifier() {
  return guarded(&Internal::applicationIdentifier, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::applicationBuild() {
  return guarded(&Internal::applicationBuild, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::timeZoneDescription() {
  return guarded(&Internal::timeZoneDescription, std::string());
}

// An unknown boot time arrives as the text of -1, while a probe that throws gives "", so a caller
// that parses the text has to expect both.
std::string VadUzuRDeviceInfoMXXTIY::bootTime() {
  return guarded(&Internal::bootTime, std::string());
}

std::string VadUzuRDeviceInfoMXXTIY::upTime() { return guarded(&Internal::upTime, std::string()); }

std::string VadUzuRDeviceInfoMXXTIY::sensorList() {
  return guarded(&Internal::sensorList, std::string());
}

// Three outcomes reach the caller: a text, an absent value passed through from the probe, or ""
// after an exception. Testing has_value alone does not rule out the last.
std::optional<std::string> VadUzuRDeviceInfoMXXTIY::vendorIdentifier() {
  return guarded(&Internal::vendorIdentifier, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::advertisingIdentifier() {
  return guarded(&Internal::advertisingIdentifier, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::wifiBSSID() {
  return guarded(&Internal::wifiBSSID, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::preferredLanguage() {
  return guarded(&Internal::preferredLanguage, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::mobileNetworkCode() {
  return guarded(&Internal::mobileNetworkCode, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::mobileCountryCode() {
  return guarded(&Internal::mobileCountryCode, kEmptyText);
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::carrierName() {
  return guarded(&Internal::carrierName, kEmptyText);
}

std::int64_t VadUzuRDeviceInfoMXXTIY::cpuFrequency() {
  return guarded(&Internal::cpuFrequency, std::int64_t{0});
}

// A count of 0 stands for a probe that threw, so check it before dividing by it.
std::int64_t VadUzuRDeviceInfoMXXTIY::cpuCount() {
  return guarded(&Internal::cpuCount, std::int64_t{0});
}

std::uint64_t VadUzuRDeviceInfoMXXTIY::physicalMemory() {
  return guarded(&Internal::physicalMemory, std::uint64_t{0});
}

// After an exception the level is 0, which cannot be told from a battery reported as empty.
float VadUzuRDeviceInfoMXXTIY::batteryLevel() { return guarded(&Internal::batteryLevel, 0.0f); }

std::int64_t VadUzuRDeviceInfoMXXTIY::batteryState() {
  return guarded(&Internal::batteryState, std::int64_t{0});
}

// Nil from the probe passes through as an unreadable size, while an exception gives the number 0;
// a caller has to handle both.
os::Value VadUzuRDeviceInfoMXXTIY::totalDiskSpace() {
  return guarded(&Internal::totalDiskSpace, os::Value(0));
}

os::Value VadUzuRDeviceInfoMXXTIY::freeDiskSpace() {
  return guarded(&Internal::freeDiskSpace, os::Value(0));
}

// Nil is both the probe's answer for no information and the fallback, so the two cases look alike
// to the caller.
os::Value VadUzuRDeviceInfoMXXTIY::currentNetworkInfo() {
  return guarded(&Internal::currentNetworkInfo, os::Value());
}

// The fallback is an empty optional, unlike the text probes above: a failure reads as no domain
// state and not as empty data.
std::optional<os::Data> VadUzuRDeviceInfoMXXTIY::biometricDomainState() {
  return guarded(&Internal::biometricDomainState, std::optional<os::Data>());
}
