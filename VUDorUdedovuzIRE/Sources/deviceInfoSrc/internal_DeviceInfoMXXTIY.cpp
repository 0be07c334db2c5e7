/*
 * Answers each device question with a fresh os query and reduces the reply to text, a number, an
 * os::Value or an absent optional. A public probe first passes through enter, where a test hook
 * may throw; nothing here catches, so the exception reaches the caller. Missing data takes
 * different forms by probe: empty text, nullopt, nil or a number such as 0. Two things outlive a
 * call: the hook slot, guarded by its mutex, and the device's battery monitoring setting, which
 * the battery probes switch on and then put back.
 */
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/internal_DeviceInfoMXXTIY.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRPhoneInfoHolderMXXTIY.h"
#include "os/base/NoDestructor.h"
#include "os/base/TimeZone.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/device/Device.h"
#include "os/device/MotionManager.h"
#include "os/device/NetworkInfo.h"
#include "os/device/SystemInfo.h"
#include "os/device/TelephonyNetworkInfo.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Screen.h"

using os::device::SystemInfo;

namespace {

// The policy "device owner authentication with biometrics".
constexpr std::int64_t kPolicyDeviceOwnerAuthenticationWithBiometrics = 1;

// Built on the first call, which the language makes thread-safe, so a probe run during another
// static's initialisation still finds a usable mutex.
std::mutex& hookMutex() {
  static os::NoDestructor<std::mutex> mutex;
  return *mutex;
}

// Returns the slot by reference, so callers must hold hookMutex while they read or assign it. The
// shared pointer lets a probe keep the hook it copied even if a test replaces the slot meanwhile.
std::shared_ptr<const internal_DeviceInfoMXXTIY::ProbeHook>& hookSlot() {
  static os::NoDestructor<std::shared_ptr<const internal_DeviceInfoMXXTIY::ProbeHook>> hook;
  return *hook;
}

// Every probe starts here: runs the test hook, which may throw.
void enter(std::string_view probe) {
  std::shared_ptr<const internal_DeviceInfoMXXTIY::ProbeHook> hook;
  {
    // Only the copy is made under the lock. The hook runs after the release, because a hook that
    // called a probe or set another hook would otherwise wait for a mutex its own thread holds.
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = hookSlot();
  }
  if (hook && *hook) (*hook)(probe);
}

// The pattern must contain exactly one conversion for a double. Longer output is cut to 63
// characters and still terminated; "%f" of 1600000000 needs only 17.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Turns os's empty text into the absent value that the optional probes promise, so callers have
// one test for "none".
std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Runs read with battery monitoring on, then puts the setting found back.
template <typename Read>
auto withBatteryMonitoring(Read read) {
  auto device = os::device::Device::currentDevice();
  // The old setting has to be read before the next line overwrites it. The reading is then held in
  // a local, so the setting can go back after the read and before the return.
  const bool wasOn = device->isBatteryMonitoringEnabled();
  device->setBatteryMonitoringEnabled(true);
  auto value = read(*device);
  device->setBatteryMonitoringEnabled(wasOn);
  return value;
}

}  // namespace

// An empty function is stored as a null pointer, so passing nullptr removes the hook. The copy for
// the heap is made before the lock is taken. A probe that has already taken its copy still runs
// the old hook; later ones see the new.
void internal_DeviceInfoMXXTIY::setProbeHookForTesting(ProbeHook hook) {
  auto shared = hook ? std::make_shared<const ProbeHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(hookMutex());
  hookSlot() = std::move(shared);
}

// --- Helpers -----------------------------------------------------------------

std::string internal_DeviceInfoMXXTIY::stringForSysctlName(const char* name) {
  auto value = SystemInfo::sysctlString(name);
  if (!value) return "";
  // Kernel texts can carry their terminating zero inside the counted length. Left in, it would
  // make the string one longer than it looks and unequal to the same literal, so everything from
  // the first zero on is dropped.
  const auto zero = value->find('\0');
  if (zero != std::string::npos) value->resize(zero);
  return *value;
}

std::int64_t internal_DeviceInfoMXXTIY::intForHardwareSysctl(std::uint32_t entry) {
  auto value = SystemInfo::sysctlInt(std::vector<int>{os::device::kCtlHw, static_cast<int>(entry)});
  if (!value) return 0;
  // A 4-byte read: the low 32 bits, signed.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

// Despite its name, this returns the identifier itself. No tracking setting is consulted here;
// whatever non-empty text the manager gives is passed on.
std::optional<std::string> internal_DeviceInfoMXXTIY::internal_getAdvIdDisabled() {
  auto manager = os::device::AdvertisingIdentifierManager::sharedManager();
  if (!manager) return std::nullopt;
  return nonEmpty(manager->advertisingIdentifier());
}

// The arguments are positional: the policy, then nil in the error place. The reason for a refusal
// is therefore never collected, and callers learn only yes or no.
bool internal_DeviceInfoMXXTIY::checkPolicy(os::Object& context,
                                            const os::runtime::Method& selector) {
  const os::Value answer =
      selector(context, {os::Value(kPolicyDeviceOwnerAuthenticationWithBiometrics), os::Value()});
  return answer.asBool();
}

// --- Probes --------------------------------------------------------------------

std::string internal_DeviceInfoMXXTIY::systemVersion() {
  enter("systemVersion");
  return os::device::Device::currentDevice()->systemVersion();
}

std::string internal_DeviceInfoMXXTIY::systemName() {
  enter("systemName");
  return os::device::Device::currentDevice()->systemName();
}

std::string internal_DeviceInfoMXXTIY::bundleIdentifier() {
  enter("bundleIdentifier");
  auto bundle = os::foundation::Bundle::mainBundle();
  return bundle ? bundle->bundleIdentifier() : "";
}

std::string internal_DeviceInfoMXXTIY::screenSize() {
  enter("screenSize");
  // Both halves come from one reading of the bounds, so they belong to the same orientation and
  // size. A 414 by 896 screen gives "414*896".
  const auto bounds = os::ui::Screen::mainScreen().bounds();
  return format("%.0f", bounds.size.width) + "*" + format("%.0f", bounds.size.height);
}

std::string internal_DeviceInfoMXXTIY::deviceName() {
  enter("deviceName");
  return os::device::Device::currentDevice()->name();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::vendorIdentifier() {
  enter("vendorIdentifier");
  return nonEmpty(os::device::Device::currentDevice()->identifierForVendor());
}

std::optional<std::string> internal_DeviceInfoMXXTIY::advertisingIdentifier() {
  enter("advertisingIdentifier");
  return internal_getAdvIdDisabled();
}

std::string internal_DeviceInfoMXXTIY::machineIdentifier() {
  enter("machineIdentifier");
  return stringForSysctlName("hw.machine");
}

std::int64_t internal_DeviceInfoMXXTIY::cpuFrequency() {
  enter("cpuFrequency");
  return intForHardwareSysctl(os::device::kHwCPUFrequency);
}

std::int64_t internal_DeviceInfoMXXTIY::cpuCount() {
  enter("cpuCount");
  return intForHardwareSysctl(os::device::kHwNCPU);
}

os::Value internal_DeviceInfoMXXTIY::totalDiskSpace() {
  enter("totalDiskSpace");
  const std::uint64_t size = SystemInfo::totalDiskSpace();
  // A size of 0 is taken as unreadable and becomes nil. The free size has no such check, because 0
  // bytes free is a real answer.
  if (size == 0) return os::Value();
  return os::Value(size);
}

os::Value internal_DeviceInfoMXXTIY::freeDiskSpace() {
  enter("freeDiskSpace");
  return os::Value(SystemInfo::freeDiskSpace());
}

float internal_DeviceInfoMXXTIY::batteryLevel() {
  enter("batteryLevel");
  return withBatteryMonitoring(
      [](const os::device::Device& device) { return device.batteryLevel(); });
}

std::int64_t internal_DeviceInfoMXXTIY::batteryState() {
  enter("batteryState");
  return withBatteryMonitoring(
      [](const os::device::Device& device) { return std::int64_t{device.batteryState()}; });
}

std::optional<std::string> internal_DeviceInfoMXXTIY::wifiBSSID() {
  enter("wifiBSSID");
  std::optional<std::string> bssid;
  // The loop does not stop at the first match, so a later interface with a BSSID replaces an
  // earlier one. An interface without one leaves the earlier result alone, since only a string
  // value is stored.
  for (const std::string& interfaceName : os::device::NetworkInfo::copySupportedInterfaces()) {
    const os::Value info = os::device::NetworkInfo::copyCurrentNetworkInfo(interfaceName);
    const os::Value value = info[os::device::kCNNetworkInfoKeyBSSID];
    if (value.isString()) bssid = value.str();
  }
  return bssid;
}

std::string internal_DeviceInfoMXXTIY::kernelHostName() {
  enter("kernelHostName");
  return stringForSysctlName("kern.hostname");
}

std::string internal_DeviceInfoMXXTIY::machineModel() {
  enter("machineModel");
  // Same kernel name as machineIdentifier, so the two texts agree; only the name given to the hook
  // differs.
  return stringForSysctlName("hw.machine");
}

std::string internal_DeviceInfoMXXTIY::screenWidth() {
  enter("screenWidth");
  return format("%.0f", os::ui::Screen::mainScreen().bounds().size.width);
}

std::string internal_DeviceInfoMXXTIY::screenHeight() {
  enter("screenHeight");
  return format("%.0f", os::ui::Screen::mainScreen().bounds().size.height);
}

std::uint64_t internal_DeviceInfoMXXTIY::physicalMemory() {
  enter("physicalMemory");
  // Does not go through intForHardwareSysctl, whose 32-bit cut would turn 4000000000 bytes into a
  // negative number.
  return SystemInfo::physicalMemory();
}

std::string internal_DeviceInfoMXXTIY::applicationIdentifier() {
  enter("applicationIdentifier");
  auto bundle = os::foundation::Bundle::mainBundle();
  return bundle ? bundle->bundleIdentifier() : "";
}

std::string internal_DeviceInfoMXXTIY::applicationBuild() {
  enter("applicationBuild");
  auto bundle = os::foundation::Bundle::mainBundle();
  if (!bundle) return "";
  const os::Value version = bundle->objectForInfoDictionaryKey("CFBundleVersion");
  // A version stored as anything but a string, or not stored, gives the empty text.
  return version.isString() ? version.str() : "";
}

os::Value internal_DeviceInfoMXXTIY::currentNetworkInfo() {
  enter("currentNetworkInfo");
  const auto interfaces = os::device::NetworkInfo::copySupportedInterfaces();
  // This check must come first, since back() on an empty list is undefined. After it, only the
  // last interface is asked, with no return to earlier ones.
  if (interfaces.empty()) return os::Value();
  return os::device::NetworkInfo::copyCurrentNetworkInfo(interfaces.back());
}

std::optional<std::string> internal_DeviceInfoMXXTIY::preferredLanguage() {
  enter("preferredLanguage");
  auto defaults = os::foundation::UserDefaults::standardUserDefaults();
  if (!defaults) return std::nullopt;
  const os::Value languages = defaults->arrayForKey("AppleLanguages");
  // The type is tested before the count, and both before the index below, so an absent or empty
  // list never reaches languages[0].
  if (!languages.isArray() || languages.count() == 0) return std::nullopt;
  const os::Value first = languages[0];
  if (!first.isString()) return std::nullopt;
  return first.str();
}

std::string internal_DeviceInfoMXXTIY::timeZoneDescription() {
  enter("timeZoneDescription");
  auto zone = os::TimeZone::systemTimeZone();
  return zone ? zone->description() : "";
}

std::optional<std::string> internal_DeviceInfoMXXTIY::mobileNetworkCode() {
  enter("mobileNetworkCode");
  auto carrier = VadUzuRPhoneInfoHolderMXXTIY::sharedInstance().subscriberCellularProvider();
  if (!carrier) return std::nullopt;
  // The code stays text because leading zeros matter: "00" is a valid network code and would
  // become 0 as a number.
  return nonEmpty(carrier->mobileNetworkCode);
}

std::optional<std::string> internal_DeviceInfoMXXTIY::mobileCountryCode() {
  enter("mobileCountryCode");
  auto carrier = VadUzuRPhoneInfoHolderMXXTIY::sharedInstance().subscriberCellularProvider();
  if (!carrier) return std::nullopt;
  return nonEmpty(carrier->mobileCountryCode);
}

std::string internal_DeviceInfoMXXTIY::bootTime() {
  enter("bootTime");
  // Whole seconds; an unknown boot time (0) is -1.
  const double boot = SystemInfo::bootTime();
  // "%f" would print a fraction if there were one, so whole seconds depend on what SystemInfo
  // returns. An unknown time comes out as "-1.000000".
  return format("%f", boot > 0 ? boot : -1.0);
}

std::string internal_DeviceInfoMXXTIY::upTime() {
  enter("upTime");
  return format("%f", SystemInfo::systemUptime());
}

std::string internal_DeviceInfoMXXTIY::sensorList() {
  enter("sensorList");
  const os::device::MotionManager motion;
  // The order is fixed and there are no separators, so equal sensor sets give equal texts. Without
  // a magnetometer the result is "SensorsAccelerometerGyro".
  std::string text = "Sensors";
  if (motion.isAccelerometerAvailable()) text += "Accelerometer";
  if (motion.isGyroAvailable()) text += "Gyro";
  if (motion.isMagnetometerAvailable()) text += "Magnetometer";
  return text;
}

std::optional<os::Data> internal_DeviceInfoMXXTIY::biometricDomainState() {
  enter("biometricDomainState");
  return biometricDomainStateOfClass(os::runtime::Class::named("LAContext"));
}

std::optional<os::Data> internal_DeviceInfoMXXTIY::biometricDomainStateOfClass(
    const os::runtime::Class* contextClass) {
  if (!contextClass) return std::nullopt;
  // Both operations are looked up before an object is made, so a class lacking either one is
  // turned down without running its factory.
  const os::runtime::Method* canEvaluate = contextClass->method("canEvaluatePolicy:error:");
  const os::runtime::Method* domainState = contextClass->method("evaluatedPolicyDomainState");
  if (!canEvaluate || !domainState) return std::nullopt;
  std::shared_ptr<os::Object> context = contextClass->createInstance();
  if (!context) return std::nullopt;
  // The policy check has to come before the state is read, and on the same object, because a
  // context offers its domain state only after a successful evaluation check.
  if (!checkPolicy(*context, *canEvaluate)) return std::nullopt;
  const os::Value state = (*domainState)(*context, {});
  if (!state.isData()) return std::nullopt;
  return state.data();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::carrierName() {
  enter("carrierName");
  auto carrier = VadUzuRPhoneInfoHolderMXXTIY::sharedInstance().subscriberCellularProvider();
  // No provider is reported as the literal "WiFi", whatever the Wi-Fi state is. Callers cannot
  // read it as proof of a Wi-Fi connection.
  if (!carrier) return std::string("WiFi");
  return nonEmpty(carrier->carrierName);
}
