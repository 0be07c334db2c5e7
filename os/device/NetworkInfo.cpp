/*
 * Answers Wi-Fi questions from the current device profile and reachability from the shared state
 * in os/net, keeping nothing of its own.
 */
#include "os/device/NetworkInfo.h"

#include "os/device/DeviceProfile.h"
#include "os/net/NetworkReachability.h"

namespace os::device {

std::vector<std::string> NetworkInfo::copySupportedInterfaces() {
  return DeviceProfile::current().supportedInterfaces;
}

Value NetworkInfo::copyCurrentNetworkInfo(const std::string& interfaceName) {
  const DeviceProfile& profile = DeviceProfile::current();
  const auto& interfaces = profile.supportedInterfaces;
  // The empty check comes first because front() on an empty vector is undefined.
  if (interfaces.empty() || interfaceName != interfaces.front() || !profile.wifi) return Value();
  return Value::dict({{kCNNetworkInfoKeySSID, Value(profile.wifi->ssid)},
                      {kCNNetworkInfoKeyBSSID, Value(profile.wifi->bssid)},
                      {kCNNetworkInfoKeySSIDData, Value(os::dataFromString(profile.wifi->ssid))}});
}

// The fallback applies only when no flags are set; flags of 0 are a value and mean unreachable.
std::uint32_t NetworkInfo::reachabilityFlags() {
  // os/net's reachability state is the one source (the profile feeds it).
  return os::net::NetworkReachability::simulatedFlags().value_or(os::net::kReachabilityReachable);
}

}  // namespace os::device
