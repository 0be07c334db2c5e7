/*
 * Answers both queries from DeviceProfile::current() at the time of the call, storing nothing in
 * the object.
 */
#include "os/device/TelephonyNetworkInfo.h"

namespace os::device {

std::optional<Carrier> TelephonyNetworkInfo::subscriberCellularProvider() const {
  return DeviceProfile::current().carrier;
}

std::optional<std::string> TelephonyNetworkInfo::currentRadioAccessTechnology() const {
  const std::string& technology = DeviceProfile::current().radioAccessTechnology;
  // Callers get nullopt rather than an empty name.
  if (technology.empty()) return std::nullopt;
  return technology;
}

}  // namespace os::device
