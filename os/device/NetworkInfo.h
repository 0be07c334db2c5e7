// os::device::NetworkInfo: the phone's network facts from the device profile:
// the Wi-Fi interface and its current network (CNCopySupportedInterfaces,
// CNCopyCurrentNetworkInfo) and the reachability flags every host and
// address answers (what os/net's reachability reports).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/base/Value.h"

namespace os::device {

// Keys of a current-network dictionary.
inline constexpr const char* kCNNetworkInfoKeySSID = "SSID";
inline constexpr const char* kCNNetworkInfoKeyBSSID = "BSSID";
inline constexpr const char* kCNNetworkInfoKeySSIDData = "SSIDDATA";

class NetworkInfo {
 public:
  // The interfaces that can have Wi-Fi information: the profile's
  // supportedInterfaces ({"en0"} by default).
  static std::vector<std::string> copySupportedInterfaces();
  // {"SSID", "BSSID", "SSIDDATA"} of the joined network on the first
  // supported interface; nil for another interface or when not joined.
  static Value copyCurrentNetworkInfo(const std::string& interfaceName);
  // The reachability flags of a remote host (os::net::NetworkReachabilityFlags),
  // read from os/net's reachability state, which the device profile sets
  // (DeviceProfile::setCurrent).
  static std::uint32_t reachabilityFlags();
};

}  // namespace os::device
