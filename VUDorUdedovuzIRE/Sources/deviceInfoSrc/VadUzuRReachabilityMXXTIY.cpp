/*
 * Turns a host's reachability flags into a status from 0 to 5. The factory makes the wrapper
 * around a target, and currentReachabilityStatus reads its flags and passes them to one of two
 * static functions that work from their arguments alone.
 */
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRReachabilityMXXTIY.h"

#include <cstdlib>

#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRPhoneInfoHolderMXXTIY.h"
#include "os/device/Device.h"
#include "os/device/TelephonyNetworkInfo.h"

using namespace os::net;

std::unique_ptr<VadUzuRReachabilityMXXTIY> VadUzuRReachabilityMXXTIY::reachabilityWithHostName(
    const std::string& host) {
  auto target = NetworkReachability::createWithName(host);
  if (!target) return nullptr;
  auto wrapper = std::make_unique<VadUzuRReachabilityMXXTIY>();
  wrapper->reachabilityRef_ = std::move(target);
  return wrapper;
}

std::int64_t VadUzuRReachabilityMXXTIY::currentReachabilityStatus() const {
  if (!reachabilityRef_) return 0;
  std::uint32_t flags = 0;
  // Unreadable flags give 0, the same answer as an unreachable host.
  if (!reachabilityRef_->getFlags(flags)) return 0;
  if (localWiFiRef) return localWiFiStatusForFlags(flags);
  // A missing radio technology becomes "", which sends a cellular connection to the decision by
  // flags alone.
  return networkStatusForFlags(
      flags, os::device::Device::currentDevice()->systemVersion(),
      VadUzuRPhoneInfoHolderMXXTIY::sharedInstance().currentRadioAccessTechnology().value_or(""));
}

std::int64_t VadUzuRReachabilityMXXTIY::localWiFiStatusForFlags(std::uint32_t flags) {
  return (flags & kReachabilityReachable) && (flags & kReachabilityIsDirect) ? 1 : 0;
}

std::int64_t VadUzuRReachabilityMXXTIY::networkStatusForFlags(std::uint32_t flags,
                                                              const std::string& systemVersion,
                                                              const std::string& radioTechnology) {
  if (!(flags & kReachabilityReachable)) return 0;
  // This value counts only off cellular. Reachable with a connection required gives 0, but 1 if it
  // can come up on demand or on traffic without intervention.
  std::int64_t base = 0;
  if (!(flags & kReachabilityConnectionRequired)) base = 1;
  if ((flags & (kReachabilityConnectionOnTraffic | kReachabilityConnectionOnDemand)) &&
      !(flags & kReachabilityInterventionRequired))
    base = 1;
  if (!(flags & kReachabilityIsWWAN)) return base;
  // The version is compared as a number, so "10.2" passes, which a text comparison with "7.0"
  // would refuse; strtod stops at a second dot and gives 0 for text without a number.
  if (std::strtod(systemVersion.c_str(), nullptr) >= 7.0 && !radioTechnology.empty()) {
    if (radioTechnology == os::device::kCTRadioAccessTechnologyLTE) return 3;
    if (radioTechnology == os::device::kCTRadioAccessTechnologyEdge ||
        radioTechnology == os::device::kCTRadioAccessTechnologyGPRS ||
        radioTechnology == os::device::kCTRadioAccessTechnologyCDMA1x)
      return 5;
    return 4;
  }
  // For example, reachable, cellular and transient gives 4, or 5 if a connection is also required;
  // without the transient flag it is 2.
  if (!(flags & kReachabilityTransientConnection)) return 2;
  return (flags & kReachabilityConnectionRequired) ? 5 : 4;
}
