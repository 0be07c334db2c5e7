#include "os/device/NetworkInfo.h"

#include "os/device/DeviceProfile.h"
#include "os/net/NetworkReachability.h"

namespace os::device {

std::vector<std::string> NetworkInfo::copySupportedInterfaces() { return {"en0"}; }

Value NetworkInfo::copyCurrentNetworkInfo(const std::string& interfaceName) {
  const DeviceProfile& profile = DeviceProfile::current();
  if (interfaceName != "en0" || !profile.wifi) return Value();
  return Value::dict({{kCNNetworkInfoKeySSID, Value(profile.wifi->ssid)},
                      {kCNNetworkInfoKeyBSSID, Value(profile.wifi->bssid)},
                      {kCNNetworkInfoKeySSIDData, Value(os::dataFromString(profile.wifi->ssid))}});
}

std::uint32_t NetworkInfo::reachabilityFlags() {
  const DeviceProfile& profile = DeviceProfile::current();
  if (profile.reachabilityFlags >= 0) return static_cast<std::uint32_t>(profile.reachabilityFlags);
  if (!profile.networkReachable) return 0;
  std::uint32_t flags = os::net::kReachabilityReachable;
  if (profile.networkIsWWAN)
    flags |= os::net::kReachabilityIsWWAN | os::net::kReachabilityTransientConnection;
  return flags;
}

}  // namespace os::device
