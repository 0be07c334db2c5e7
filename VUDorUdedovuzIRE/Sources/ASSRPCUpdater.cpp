/*
 * Turns asynchronous RPC work into blocking calls with a time limit. Each public method wraps its
 * service call in a closure and passes it to timedCall(), which registers the config, runs the
 * closure on the global queue and waits. The reply travels through a ResultBox shared by both
 * threads, and a default placed there beforehand is what the caller gets if the call fails or is
 * late. Calls block their thread, so make them where waiting is acceptable.
 */
#include "VUDorUdedovuzIRE/Sources/ASSRPCUpdater.h"

#include <functional>
#include <mutex>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIAppListCmdService.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportService.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Semaphore.h"
#include "rpc/ZRRpcClient.h"
#include "rpc/ZRRpcException.h"

namespace {

// What the call left; written by the call's thread, read by the waiter.
struct ResultBox {
  std::mutex mutex;
  os::Value value;
  bool closed = false;  // the waiter has read it: later writes are dropped
};

// Must run before the call it is meant for, so that the client has the gateway and options for
// that operation type. The gateway is looked up each time, so a changed environment applies from
// the next call.
void registerConfig(const std::string& operationType, bool activityIndicator) {
  auto config = ZRRpcConfig::make();
  config->gatewayURL = os::URL::parse(ASSCommon::getRPCURL());
  config->networkActivityIndicatorVisible = activityIndicator;
  config->requestGZip = true;
  config->operationType = operationType;
  ZRRpcClient::defaultClient().setConfig(config, 0);
}

os::Value timedCall(const std::string& operationType, bool activityIndicator, os::Value initial,
                    std::function<os::Value()> call) {
  auto box = std::make_shared<ResultBox>();
  // Set before the work is queued: an exception or timeout leaves this value in place as the
  // result.
  box->value = std::move(initial);
  // The bound counts from the call: the wait below may start after the work has.
  const double deadline = os::dispatch::mediaTime() + ASSRPCUpdater::kWaitSeconds;
  os::dispatch::Semaphore done;
  // Everything is captured by value because the block may still be running after the caller has
  // timed out and returned.
  os::dispatch::globalQueue()->async([box, done, operationType, activityIndicator, call] {
    // Its destructor runs after the try block has released the mutex, and also after a caught
    // exception, so the waiter wakes as soon as there is an outcome.
    struct Signal {
      os::dispatch::Semaphore semaphore;
      ~Signal() { semaphore.signal(); }
    } signal{done};
    registerConfig(operationType, activityIndicator);
    try {
      os::Value result = call();
      std::lock_guard<std::mutex> lock(box->mutex);
      if (!box->closed) box->value = std::move(result);
    } catch (const ZRRpcException& e) {
      os::log("ASSRPCUpdater: %s failed: %s", operationType.c_str(), e.reason().c_str());
    } catch (const std::exception& e) {
      os::log("ASSRPCUpdater: %s raised: %s", operationType.c_str(), e.what());
    }
  });
  done.waitUntil(deadline);
  // A reply stored between the deadline and this lock still counts; once closed is set, later ones
  // are dropped. The value is copied out before the lock is released.
  std::lock_guard<std::mutex> lock(box->mutex);
  box->closed = true;
  return box->value;
}

}  // namespace

std::shared_ptr<ZERUZURIDeviceDataReportResult> ASSRPCUpdater::sendStaticRequest(
    const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request) {
  // Keeps a failed or late call apart from one that returned nothing: the first gives this default
  // object, the second nullptr. ASSNetworkCoordinator::parseRPCResult() accepts both.
  auto unsuccessful = std::make_shared<ZERUZURIDeviceDataReportResult>();
  const os::Value result =
      timedCall(ZERUZURIDeviceDataReportService::kReportType, false, os::Value(unsuccessful),
                [request] { return ZERUZURIDeviceDataReportService().reportStaticData(request); });
  if (result.isNilOrNull()) return nullptr;
  return result.objectAs<ZERUZURIDeviceDataReportResult>();
}

os::Value ASSRPCUpdater::sendFirstApplistCmdRequest(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  // The default is a nil value, so the caller sees the same nil for an exception and a timeout.
  return timedCall(ZERUZURIAppListCmdService::kGetType, true, os::Value(),
                   [request] { return ZERUZURIAppListCmdService().getAppListCmd(request); });
}

os::Value ASSRPCUpdater::sendSecondApplistCmdRequest(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  // Same path as the first command but under its own operation type, so its config is registered
  // separately.
  return timedCall(ZERUZURIAppListCmdService::kReGetType, true, os::Value(),
                   [request] { return ZERUZURIAppListCmdService().reGetAppListCmd(request); });
}
