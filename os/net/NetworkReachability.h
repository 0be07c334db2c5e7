// os::net::NetworkReachability: whether a host or an address can be reached
// and over which kind of link (SCNetworkReachability).
//
// The flags come from the device's network state, which tests (and later the
// device profile) set with setSimulatedFlags; without a setting every target
// is reachable over Wi-Fi, and loopback and link-local addresses are local
// and direct. A simulated state applies to every target, loopback included
// (the loopback test servers stand in for remote ones); while it says not
// reachable, URL loads fail with −1009 (not connected to the internet). Targets with a callback
// scheduled on a run loop or a queue are told when their flags change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::net {

enum NetworkReachabilityFlags : std::uint32_t {
  kReachabilityTransientConnection = 1u << 0,
  kReachabilityReachable = 1u << 1,
  kReachabilityConnectionRequired = 1u << 2,
  kReachabilityConnectionOnTraffic = 1u << 3,
  kReachabilityInterventionRequired = 1u << 4,
  kReachabilityConnectionOnDemand = 1u << 5,
  kReachabilityIsLocalAddress = 1u << 16,
  kReachabilityIsDirect = 1u << 17,
  kReachabilityIsWWAN = 1u << 18,
};

class NetworkReachability;
using NetworkReachabilityPtr = std::shared_ptr<NetworkReachability>;

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
 public:
  using Callback = std::function<void(const NetworkReachabilityPtr& target, std::uint32_t flags)>;

  // A target for a host name; nullptr for an empty name.
  static NetworkReachabilityPtr createWithName(const std::string& hostName);
  // A target for a numeric IPv4 or IPv6 address ("0.0.0.0" is the default
  // route); nullptr when the text is not an address.
  static NetworkReachabilityPtr createWithAddress(const std::string& address);

  // The current flags; false when they cannot be read.
  bool getFlags(std::uint32_t& flags) const;

  // The callback (an empty one removes it); true.
  bool setCallback(Callback callback);
  // Delivers flag changes on the run loop, or on the queue.
  bool scheduleWithRunLoop(const os::dispatch::RunLoopPtr& runLoop);
  bool unscheduleFromRunLoop(const os::dispatch::RunLoopPtr& runLoop);
  bool setDispatchQueue(os::dispatch::QueuePtr queue);

  const std::string& target() const { return target_; }
  // Whether the target is a numeric address (createWithAddress).
  bool isAddress() const { return isAddress_; }

  // The device's network state; nullopt restores "reachable over Wi-Fi".
  // Scheduled targets whose flags change are called back.
  static void setSimulatedFlags(std::optional<std::uint32_t> flags);
  static std::optional<std::uint32_t> simulatedFlags();
  // Whether the simulated state has no reachable link (loads fail with −1009).
  static bool simulatedOffline();

  ~NetworkReachability();
  NetworkReachability(std::string target, bool isAddress, bool isLocal);

 private:
  void notifyIfChanged();

  std::string target_;
  bool isAddress_;
  bool isLocal_;
  mutable std::mutex mutex_;
  Callback callback_;
  os::dispatch::RunLoopPtr runLoop_;
  os::dispatch::QueuePtr queue_;
  std::uint32_t lastFlags_ = 0;
};

}  // namespace os::net
