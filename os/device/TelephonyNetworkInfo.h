// os::device::TelephonyNetworkInfo: the SIM's carrier and the current radio
// access technology (CTTelephonyNetworkInfo), from the device profile.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"
#include "os/device/DeviceProfile.h"

namespace os::device {

// Each value is its constant's name without the leading k. currentRadioAccessTechnology() returns
// the profile's string unchanged and does not check it against this list, so code that branches on
// these names needs a case for other text. Compare through std::string, since == between two const
// char* compares addresses.
inline constexpr const char* kCTRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* kCTRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* kCTRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* kCTRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* kCTRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* kCTRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORev0 =
    "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORevA =
    "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORevB =
    "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* kCTRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* kCTRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";
// Non-standalone 5G has a value apart from NR, so a test for 5G has to match both.
inline constexpr const char* kCTRadioAccessTechnologyNRNSA = "CTRadioAccessTechnologyNRNSA";
inline constexpr const char* kCTRadioAccessTechnologyNR = "CTRadioAccessTechnologyNR";

// Adds no fields of its own: instances are interchangeable, and the two queries read the profile
// separately.
class TelephonyNetworkInfo : public os::Object {
 public:
  TelephonyNetworkInfo() = default;

  // The SIM's carrier; nullopt without a SIM.
  std::optional<Carrier> subscriberCellularProvider() const;
  // The radio access technology; nullopt when not on a cellular network.
  std::optional<std::string> currentRadioAccessTechnology() const;

  // Gives the CT-prefixed name, which differs from the C++ class name.
  std::string className() const override { return "CTTelephonyNetworkInfo"; }
};

}  // namespace os::device
