// ASSRPCUpdater: one timed RPC call of the security SDK. The call runs on the
// global queue with a config registered for its operation type (the gateway
// of the current environment mode); the caller waits at most 30 s on the
// clock. An exception of the call counts as a failed call; a reply that comes
// after the wait is dropped.
#pragma once

#include <memory>

#include "VUDorUdedovuzIRE/Sources/ZERUZURIAppListCmdRequest.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportRequest.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportResult.h"
#include "os/base/Value.h"

class ASSRPCUpdater {
 public:
  static constexpr double kWaitSeconds = 30.0;

  // The unsuccessful default when the call raised or did not finish in time;
  // nullptr when the client returned nothing.
  std::shared_ptr<ZERUZURIDeviceDataReportResult> sendStaticRequest(
      const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request);
  os::Value sendFirstApplistCmdRequest(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
  os::Value sendSecondApplistCmdRequest(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
};
