/*
 * Answers reachability from a process-wide simulated state or, when none is set, from defaults
 * chosen by whether the target is local; the network itself is not probed. Setting the simulated
 * state makes scheduled targets that are still alive compare their flags with the last ones
 * recorded and, on a difference, post their callback to a run loop or queue. One global mutex
 * guards the simulated state and the list of scheduled targets, while each target's own mutex
 * guards its callback, destination and last flags.
 */
#include "os/net/NetworkReachability.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

namespace os::net {

namespace {

std::mutex gMutex;
std::optional<std::uint32_t> gSimulated;
// Entries are weak, so scheduling does not keep a target alive; expired ones are dropped by the
// next setSimulatedFlags.
std::vector<std::weak_ptr<NetworkReachability>> gScheduled;

bool isLocalAddress(const std::string& text, bool* isAddress) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    *isAddress = true;
    std::uint32_t a = ntohl(v4.s_addr);
    return (a >> 24) == 127 || (a >> 16) == 0xA9FE;  // loopback, link-local
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    *isAddress = true;
    return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6);
  }
  *isAddress = false;
  return text == "localhost";
}

}  // namespace

NetworkReachability::NetworkReachability(std::string target, bool isAddress, bool isLocal)
    : target_(std::move(target)), isAddress_(isAddress), isLocal_(isLocal) {}

NetworkReachability::~NetworkReachability() = default;

NetworkReachabilityPtr NetworkReachability::createWithName(const std::string& hostName) {
  if (hostName.empty()) return nullptr;
  bool isAddress = false;
  bool local = isLocalAddress(hostName, &isAddress);
  return std::make_shared<NetworkReachability>(hostName, false, local);
}

NetworkReachabilityPtr NetworkReachability::createWithAddress(const std::string& address) {
  bool isAddress = false;
  bool local = isLocalAddress(address, &isAddress);
  if (!isAddress) return nullptr;
  return std::make_shared<NetworkReachability>(address, true, local);
}

bool NetworkReachability::getFlags(std::uint32_t& flags) const {
  // The loopback test servers stand in for remote ones, so a simulated state
  // applies to every target.
  if (std::optional<std::uint32_t> simulated = simulatedFlags()) {
    flags = *simulated;
  } else if (isLocal_) {
    flags = kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;
  } else {
    flags = kReachabilityReachable;
  }
  return true;
}

bool NetworkReachability::setCallback(Callback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
  return true;
}

bool NetworkReachability::scheduleWithRunLoop(const os::dispatch::RunLoopPtr& runLoop) {
  if (!runLoop) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runLoop_ = runLoop;
    queue_.reset();
  }
  // The current flags become the baseline, so only later changes are reported. mutex_ is released
  // before getFlags takes gMutex, so the two are not nested.
  std::uint32_t flags = 0;
  getFlags(flags);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastFlags_ = flags;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gScheduled.push_back(weak_from_this());
  return true;
}

bool NetworkReachability::unscheduleFromRunLoop(const os::dispatch::RunLoopPtr& runLoop) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (runLoop_ != runLoop) return false;
  runLoop_.reset();
  return true;
}

bool NetworkReachability::setDispatchQueue(os::dispatch::QueuePtr queue) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = std::move(queue);
    // notifyIfChanged prefers a run loop, so a new queue must clear it; a null queue leaves the
    // run loop in place.
    if (queue_) runLoop_.reset();
  }
  std::uint32_t flags = 0;
  getFlags(flags);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastFlags_ = flags;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gScheduled.push_back(weak_from_this());
  return true;
}

void NetworkReachability::notifyIfChanged() {
  std::uint32_t flags = 0;
  getFlags(flags);
  Callback callback;
  os::dispatch::RunLoopPtr runLoop;
  os::dispatch::QueuePtr queue;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (flags == lastFlags_) return;
    lastFlags_ = flags;
    callback = callback_;
    runLoop = runLoop_;
    queue = queue_;
  }
  if (!callback) return;
  // The posted block holds the target and a copy of the callback, so both survive until it runs.
  auto self = shared_from_this();
  auto call = [self, callback, flags] { callback(self, flags); };
  if (runLoop) {
    runLoop->performBlock(call);
  } else if (queue) {
    queue->async(call);
  }
}

void NetworkReachability::setSimulatedFlags(std::optional<std::uint32_t> flags) {
  std::vector<NetworkReachabilityPtr> targets;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gSimulated = flags;
    std::erase_if(gScheduled, [](const auto& w) { return w.expired(); });
    for (const auto& w : gScheduled) {
      if (auto t = w.lock()) targets.push_back(std::move(t));
    }
  }
  // Runs after gMutex is released, because getFlags locks it again through simulatedFlags and
  // std::mutex is not recursive.
  for (const auto& t : targets) t->notifyIfChanged();
}

std::optional<std::uint32_t> NetworkReachability::simulatedFlags() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gSimulated;
}

bool NetworkReachability::simulatedOffline() {
  auto flags = simulatedFlags();
  return flags && !(*flags & kReachabilityReachable);
}

}  // namespace os::net
