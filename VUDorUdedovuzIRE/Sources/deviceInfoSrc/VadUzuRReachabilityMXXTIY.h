// VadUzuRReachabilityMXXTIY: a reachability target for one host and the
// network status of its flags: 0 not reachable, 1 Wi-Fi, 2 cellular of an
// unknown kind, 3 LTE, 4 3G or another technology, 5 2G.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/net/NetworkReachability.h"

class VadUzuRReachabilityMXXTIY {
 public:
  // nullptr when the host gives no target.
  static std::unique_ptr<VadUzuRReachabilityMXXTIY> reachabilityWithHostName(
      const std::string& host);

  std::int64_t currentReachabilityStatus() const;
  static std::int64_t localWiFiStatusForFlags(std::uint32_t flags);
  // radioTechnology: the current radio access technology, "" when none.
  static std::int64_t networkStatusForFlags(std::uint32_t flags, const std::string& systemVersion,
                                            const std::string& radioTechnology);

  bool localWiFiRef = false;

 private:
  os::net::NetworkReachabilityPtr reachabilityRef_;
};
