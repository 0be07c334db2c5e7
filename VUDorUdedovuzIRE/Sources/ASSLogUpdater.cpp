/*
 * Hands one payload to the RPC client on the global queue and blocks the caller until the call
 * ends or the deadline passes. Both threads share a Box: the worker puts the reply in it, the
 * semaphore wakes the caller, and the caller closes the box as it reads. The shared pointer keeps
 * the box alive for a worker that finishes after the caller has left.
 */
#include "VUDorUdedovuzIRE/Sources/ASSLogUpdater.h"

#include <mutex>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIBugTrackMessageService.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Semaphore.h"
#include "rpc/ZRRpcClient.h"
#include "rpc/ZRRpcException.h"

namespace {

struct Box {
  std::mutex mutex;
  os::Value value;
  bool closed = false;
};

}  // namespace

bool ASSLogUpdater::updateLog(const std::string& payload) {
  auto box = std::make_shared<Box>();
  // The bound counts from the call: the wait below may start after the work has.
  const double deadline = os::dispatch::mediaTime() + kWaitSeconds;
  os::dispatch::Semaphore done;
  os::dispatch::globalQueue()->async([box, done, payload] {
    // Signals however the block ends, a caught exception included, so a failed upload does not
    // hold the caller until the deadline.
    struct Signal {
      os::dispatch::Semaphore semaphore;
      ~Signal() { semaphore.signal(); }
    } signal{done};
    auto config = ZRRpcConfig::make();
    config->gatewayURL = os::URL::parse(ASSCommon::getRPCURL());
    config->networkActivityIndicatorVisible = false;
    config->requestGZip = false;
    config->operationType = ZERUZURIBugTrackMessageService::kLogCollectType;
    ZRRpcClient::defaultClient().setConfig(config, 0);
    try {
      os::Value result = ZERUZURIBugTrackMessageService().logCollect(payload);
      std::lock_guard<std::mutex> lock(box->mutex);
      if (!box->closed) box->value = std::move(result);
    } catch (const ZRRpcException& e) {
      os::log("ASSLogUpdater: upload failed: %s", e.reason().c_str());
    } catch (const std::exception& e) {
      os::log("ASSLogUpdater: upload raised: %s", e.what());
    }
  });
  done.waitUntil(deadline);
  std::lock_guard<std::mutex> lock(box->mutex);
  // Closed under the same mutex as the write, so a reply is either read here or dropped. A box
  // left empty by a failure or timeout is not a string and gives false.
  box->closed = true;
  return box->value.isString() && box->value.str() == kDelivered;
}
