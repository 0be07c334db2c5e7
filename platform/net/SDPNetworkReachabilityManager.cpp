/*
 * Translates the flags of a NetworkReachability target into a status and reports it on the main
 * queue. startMonitoring sets up two sources, a callback for later changes and one background read
 * for the present state, and both end in deliver. A generation counter ties each source to the
 * monitoring that created it. Callbacks hold the manager weakly, so monitoring does not keep it
 * alive.
 */
#include "platform/net/SDPNetworkReachabilityManager.h"

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/NotificationCenter.h"

using namespace os::net;

SDPNetworkReachabilityStatus SDPNetworkReachabilityStatusForFlags(std::uint32_t flags) {
  bool isReachable = flags & kReachabilityReachable;
  bool needsConnection = flags & kReachabilityConnectionRequired;
  bool canConnectAutomatically =
      (flags & kReachabilityConnectionOnDemand) || (flags & kReachabilityConnectionOnTraffic);
  bool canConnectWithoutUserInteraction =
      canConnectAutomatically && !(flags & kReachabilityInterventionRequired);
  // A link that still needs a connection counts only if that connection can come up without the
  // user. Reachable with ConnectionRequired and ConnectionOnTraffic passes; adding
  // InterventionRequired makes it not reachable.
  bool reachable = isReachable && (!needsConnection || canConnectWithoutUserInteraction);
  if (!reachable) return SDPNetworkReachabilityStatusNotReachable;
  // The link type is looked at only after reachability is settled, so the WWAN flag alone gives
  // not reachable. Any reachable link without that flag is reported as WiFi.
  if (flags & kReachabilityIsWWAN) return SDPNetworkReachabilityStatusReachableViaWWAN;
  return SDPNetworkReachabilityStatusReachableViaWiFi;
}

std::string SDPStringFromNetworkReachabilityStatus(std::int64_t status) {
  // Stays in place for -1 and for any number outside the enum, such as 7.
  const char* key = "Unknown";
  switch (status) {
    case SDPNetworkReachabilityStatusNotReachable:
      key = "Not Reachable";
      break;
    case SDPNetworkReachabilityStatusReachableViaWWAN:
      key = "Reachable via WWAN";
      break;
    case SDPNetworkReachabilityStatusReachableViaWiFi:
      key = "Reachable via WiFi";
      break;
    default:
      break;
  }
  return os::foundation::Bundle::mainBundle()->localizedStringForKey(key, "", "SDPNetworking");
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::sharedManager() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static const auto shared = manager();
  return shared;
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::manager() {
  return initWithReachability(NetworkReachability::createWithAddress("::"));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::managerForDomain(
    const std::string& domain) {
  return initWithReachability(NetworkReachability::createWithName(domain));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::managerForAddress(
    const std::string& address) {
  return initWithReachability(NetworkReachability::createWithAddress(address));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::initWithReachability(
    NetworkReachabilityPtr reachability) {
  if (!reachability) return nullptr;
  return std::make_shared<SDPNetworkReachabilityManager>(std::move(reachability));
}

SDPNetworkReachabilityManager::SDPNetworkReachabilityManager(NetworkReachabilityPtr reachability)
    : reachability_(std::move(reachability)) {}

SDPNetworkReachabilityManager::~SDPNetworkReachabilityManager() { stopMonitoring(); }

void SDPNetworkReachabilityManager::setReachabilityStatusChangeBlock(
    std::function<void(std::int64_t)> block) {
  std::lock_guard<std::mutex> lock(mutex_);
  block_ = std::move(block);
}

void SDPNetworkReachabilityManager::deliver(
    const std::weak_ptr<SDPNetworkReachabilityManager>& weakManager, std::int64_t status) {
  os::dispatch::mainQueue()->async([weakManager, status] {
    // The manager may have been released while this task waited in the queue; then the field and
    // the block are skipped, but the notification below is still posted.
    if (auto manager = weakManager.lock()) {
      // Stored before the block and the notification run, so either can ask the manager and find
      // the new status.
      manager->status_ = status;
      std::function<void(std::int64_t)> block;
      {
        // The block is copied under the lock and called after it is released. Calling it with the
        // mutex held would deadlock if it set a new block on the same manager.
        std::lock_guard<std::mutex> lock(manager->mutex_);
        block = manager->block_;
      }
      if (block) block(status);
    }
    os::foundation::NotificationCenter::defaultCenter().post(
        SDPNetworkingReachabilityDidChangeNotification, os::Value(),
        os::Value::dict({{SDPNetworkingReachabilityNotificationStatusItem, os::Value(status)}}));
  });
}

void SDPNetworkReachabilityManager::startMonitoring() {
  // A repeated start first drops the previous callback and run loop entry, so the target is not
  // scheduled twice.
  stopMonitoring();
  if (!reachability_) return;
  // On a first start the stop above has moved the counter from 0 to 1 and this makes it 2. The
  // next stop makes it 3, and sources still holding 2 fail the live check.
  std::uint64_t generation = ++generation_;
  // shared_from_this needs the manager to be owned by a shared_ptr, as the factories arrange. A
  // strong capture would form a cycle: manager, reachability_, callback, manager.
  auto weak = std::weak_ptr<SDPNetworkReachabilityManager>(
      std::static_pointer_cast<SDPNetworkReachabilityManager>(shared_from_this()));
  auto live = [weak, generation] {
    auto manager = weak.lock();
    return manager && manager->generation_ == generation;
  };
  reachability_->setCallback([weak, live](const NetworkReachabilityPtr&, std::uint32_t flags) {
    if (live()) deliver(weak, SDPNetworkReachabilityStatusForFlags(flags));
  });
  reachability_->scheduleWithRunLoop(os::dispatch::RunLoop::mainRunLoop());
  // The background task holds its own reference, so the target outlives a manager released before
  // the read finishes.
  auto reachability = reachability_;
  os::dispatch::globalQueue(os::dispatch::Priority::Background)->async([weak, live, reachability] {
    std::uint32_t flags = 0;
    // Checked after getFlags returns, since monitoring may have stopped or restarted during the
    // read.
    if (reachability->getFlags(flags) && live())
      deliver(weak, SDPNetworkReachabilityStatusForFlags(flags));
  });
}

void SDPNetworkReachabilityManager::stopMonitoring() {
  // Bumped before the callback is removed, so a background read already under way is outdated too.
  ++generation_;
  if (!reachability_) return;
  reachability_->setCallback(nullptr);
  reachability_->unscheduleFromRunLoop(os::dispatch::RunLoop::mainRunLoop());
}
