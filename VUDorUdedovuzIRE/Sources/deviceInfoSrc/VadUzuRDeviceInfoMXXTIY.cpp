#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"

#include <cstdio>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRPhoneInfoHolderMXXTIY.h"
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRReachabilityMXXTIY.h"
#include "os/base/TimeZone.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/device/Device.h"
#include "os/device/DeviceProfile.h"
#include "os/device/NetworkInfo.h"
#include "os/device/SystemInfo.h"
#include "os/device/TelephonyNetworkInfo.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/runtime/Class.h"
#include "os/ui/Screen.h"

using os::device::SystemInfo;

namespace {

std::string format0(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

std::int64_t VadUzuRDeviceInfoMXXTIY::reachabilityStatusForHost(const std::string& host) {
  auto wrapper = VadUzuRReachabilityMXXTIY::reachabilityWithHostName(host);
  if (!wrapper) return 0;
  const std::int64_t status = wrapper->currentReachabilityStatus();
  return (status >= 0 && status <= 5) ? status : 0;
}

std::string VadUzuRDeviceInfoMXXTIY::bundleIdentifier() {
  auto bundle = os::foundation::Bundle::mainBundle();
  return bundle ? bundle->bundleIdentifier() : "";
}

std::string VadUzuRDeviceInfoMXXTIY::applicationBuild() {
  auto bundle = os::foundation::Bundle::mainBundle();
  if (!bundle) return "";
  const os::Value version = bundle->objectForInfoDictionaryKey("CFBundleVersion");
  return version.isString() ? version.str() : "";
}

std::string VadUzuRDeviceInfoMXXTIY::systemVersion() {
  return os::device::Device::currentDevice()->systemVersion();
}

std::string VadUzuRDeviceInfoMXXTIY::machineIdentifier() {
  return SystemInfo::sysctlString("hw.machine").value_or("");
}

std::string VadUzuRDeviceInfoMXXTIY::machineModel() {
  return SystemInfo::sysctlString("hw.machine").value_or("");
}

std::string VadUzuRDeviceInfoMXXTIY::kernelHostName() {
  return SystemInfo::sysctlString("kern.hostname").value_or("");
}

std::optional<std::string> VadUzuRDeviceInfoMXXTIY::carrierName() {
  auto carrier = VadUzuRPhoneInfoHolderMXXTIY::sharedInstance().subscriberCellularProvider();
  if (!carrier) return std::string("WiFi");
  if (carrier->carrierName.empty()) return std::nullopt;
  return carrier->carrierName;
}

std::string VadUzuRDeviceInfoMXXTIY::advertisingIdentifier() {
  return os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier();
}

std::string VadUzuRDeviceInfoMXXTIY::vendorIdentifier() {
  return os::device::Device::currentDevice()->identifierForVendor();
}

std::string VadUzuRDeviceInfoMXXTIY::screenSize() {
  const auto bounds = os::ui::Screen::mainScreen().bounds();
  return format0(bounds.size.width) + "*" + format0(bounds.size.height);
}

std::string VadUzuRDeviceInfoMXXTIY::screenWidth() {
  return format0(os::ui::Screen::mainScreen().bounds().size.width);
}

std::string VadUzuRDeviceInfoMXXTIY::screenHeight() {
  return format0(os::ui::Screen::mainScreen().bounds().size.height);
}

std::int64_t VadUzuRDeviceInfoMXXTIY::cpuCount() {
  return static_cast<std::int32_t>(SystemInfo::sysctlInt("hw.ncpu").value_or(0));
}

std::int64_t VadUzuRDeviceInfoMXXTIY::cpuFrequency() {
  return static_cast<std::int32_t>(SystemInfo::sysctlInt("hw.cpufrequency").value_or(0));
}

std::uint64_t VadUzuRDeviceInfoMXXTIY::physicalMemory() { return SystemInfo::physicalMemory(); }

os::Value VadUzuRDeviceInfoMXXTIY::totalDiskSpace() {
  const std::uint64_t size = SystemInfo::totalDiskSpace();
  if (size == 0) return os::Value();
  return os::Value(size);
}

os::Value VadUzuRDeviceInfoMXXTIY::freeDiskSpace() {
  return os::Value(SystemInfo::freeDiskSpace());
}

namespace {

// Runs read with battery monitoring on, then puts the setting found back.
template <typename Read>
auto withBatteryMonitoring(Read read) {
  auto device = os::device::Device::currentDevice();
  const bool wasOn = device->isBatteryMonitoringEnabled();
  device->setBatteryMonitoringEnabled(true);
  auto value = read(*device);
  device->setBatteryMonitoringEnabled(wasOn);
  return value;
}

}  // namespace

float VadUzuRDeviceInfoMXXTIY::batteryLevel() {
  return withBatteryMonitoring(
      [](const os::device::Device& device) { return device.batteryLevel(); });
}

int VadUzuRDeviceInfoMXXTIY::batteryState() {
  return withBatteryMonitoring(
      [](const os::device::Device& device) { return device.batteryState(); });
}

std::optional<os::Value> VadUzuRDeviceInfoMXXTIY::biometricDomainState() {
  // Looked up by name: absent when the class, an instance or one of its two
  // operations is missing, or when the policy (1, device owner
  // authentication with biometrics) cannot be evaluated.
  const os::runtime::Class* contextClass = os::runtime::Class::named("LAContext");
  if (!contextClass) return std::nullopt;
  const os::runtime::Method* canEvaluate = contextClass->method("canEvaluatePolicy:error:");
  const os::runtime::Method* domainState = contextClass->method("evaluatedPolicyDomainState");
  if (!canEvaluate || !domainState) return std::nullopt;
  std::shared_ptr<os::Object> context = contextClass->createInstance();
  if (!context) return std::nullopt;
  const os::Value allowed = (*canEvaluate)(*context, {os::Value(1), os::Value()});
  if (!allowed.asBool()) return std::nullopt;
  os::Value state = (*domainState)(*context, {});
  if (state.isNilOrNull()) return std::nullopt;
  return state;
}

std::string VadUzuRDeviceInfoMXXTIY::timeZoneDescription() {
  auto zone = os::TimeZone::systemTimeZone();
  if (!zone) return "";
  return zone->name() + " offset " + std::to_string(zone->secondsFromGMT());
}

std::string VadUzuRDeviceInfoMXXTIY::preferredLanguage() {
  auto languages = os::foundation::Environment::preferredLanguages();
  return languages.empty() ? "" : languages.front();
}

std::string VadUzuRDeviceInfoMXXTIY::sensorList() {
  const auto& profile = os::device::DeviceProfile::current();
  std::string text = "Sensors";
  if (profile.hasAccelerometer) text += "Accelerometer";
  if (profile.hasGyroscope) text += "Gyro";
  if (profile.hasMagnetometer) text += "Magnetometer";
  return text;
}

os::Value VadUzuRDeviceInfoMXXTIY::currentNetworkInfo() {
  auto interfaces = os::device::NetworkInfo::copySupportedInterfaces();
  if (interfaces.empty()) return os::Value();
  return os::device::NetworkInfo::copyCurrentNetworkInfo(interfaces.back());
}

double VadUzuRDeviceInfoMXXTIY::bootTime() {
  const double boot = SystemInfo::bootTime();
  return boot > 0 ? boot : -1;
}

double VadUzuRDeviceInfoMXXTIY::upTime() { return SystemInfo::systemUptime(); }
