// SDPNetworkReachabilityManager: watches whether a host or an address can be
// reached, and over which link, through os/net's NetworkReachability, and
// reports changes to a block and as the notification
// "com.sdpnet.networking.reachability.change".
//
// Threads: flag changes arrive on the main run loop, the first read runs on
// a background queue; the status field, the block and the notification are
// always updated and delivered on the main queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "os/net/NetworkReachability.h"

inline constexpr const char* SDPNetworkingReachabilityDidChangeNotification =
    "com.sdpnet.networking.reachability.change";
inline constexpr const char* SDPNetworkingReachabilityNotificationStatusItem =
    "SDPNetworkingReachabilityNotificationStatusItem";

enum SDPNetworkReachabilityStatus : std::int64_t {
  SDPNetworkReachabilityStatusUnknown = -1,
  SDPNetworkReachabilityStatusNotReachable = 0,
  SDPNetworkReachabilityStatusReachableViaWWAN = 1,
  SDPNetworkReachabilityStatusReachableViaWiFi = 2,
};

// The status the flags give.
SDPNetworkReachabilityStatus SDPNetworkReachabilityStatusForFlags(std::uint32_t flags);
// "Not Reachable", "Reachable via WWAN", "Reachable via WiFi" or "Unknown",
// looked up in the main bundle's table "SDPNetworking".
std::string SDPStringFromNetworkReachabilityStatus(std::int64_t status);

class SDPNetworkReachabilityManager : public os::Object {
 public:
  // The manager for the IPv6 unspecified address, made once.
  static std::shared_ptr<SDPNetworkReachabilityManager> sharedManager();
  static std::shared_ptr<SDPNetworkReachabilityManager> manager();
  static std::shared_ptr<SDPNetworkReachabilityManager> managerForDomain(const std::string& domain);
  // nullptr for a text that is no numeric address.
  static std::shared_ptr<SDPNetworkReachabilityManager> managerForAddress(
      const std::string& address);
  // nullptr without a reachability target.
  static std::shared_ptr<SDPNetworkReachabilityManager> initWithReachability(
      os::net::NetworkReachabilityPtr reachability);

  ~SDPNetworkReachabilityManager() override;

  std::int64_t networkReachabilityStatus() const { return status_; }
  bool isReachable() const { return isReachableViaWWAN() || isReachableViaWiFi(); }
  bool isReachableViaWWAN() const {
    return status_ == SDPNetworkReachabilityStatusReachableViaWWAN;
  }
  bool isReachableViaWiFi() const {
    return status_ == SDPNetworkReachabilityStatusReachableViaWiFi;
  }

  void startMonitoring();
  // The status keeps its last value.
  void stopMonitoring();
  // Called on the main queue with each new status.
  void setReachabilityStatusChangeBlock(std::function<void(std::int64_t status)> block);
  std::string localizedNetworkReachabilityStatusString() const {
    return SDPStringFromNetworkReachabilityStatus(status_);
  }

  std::string className() const override { return "SDPNetworkReachabilityManager"; }

  explicit SDPNetworkReachabilityManager(os::net::NetworkReachabilityPtr reachability);

 private:
  // On the main queue: the field, the block, then the notification.
  static void deliver(const std::weak_ptr<SDPNetworkReachabilityManager>& manager,
                      std::int64_t status);

  os::net::NetworkReachabilityPtr reachability_;
  std::atomic<std::int64_t> status_{SDPNetworkReachabilityStatusUnknown};
  mutable std::mutex mutex_;
  std::function<void(std::int64_t)> block_;
  // Bumped by each start and stop: a first read or a callback of an earlier
  // monitoring is dropped.
  std::atomic<std::uint64_t> generation_{0};
};

using SDPNetworkReachabilityManagerPtr = std::shared_ptr<SDPNetworkReachabilityManager>;
