// ZERUZURIDeviceDataReportService: the static-data report and the app-list
// operation on the RPC client's default client (ZERUZURIServiceCall). Each
// throws what the client throws (ZRRpcException).
#pragma once

#include <memory>

#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportRequest.h"
#include "os/base/Value.h"

class ZERUZURIDeviceDataReportService {
 public:
  static constexpr const char* kReportType = "vedize.security.vkeyDFP.staticData.report";
  static constexpr const char* kAppListType = "vedize.security.vkeyDFP.appList.get";
  // A ZERUZURIDeviceDataReportResult, or nil when the client answers nothing.
  os::Value reportStaticData(const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request);
  // The result type (ZERUZURIAppListResult) is not defined in this
  // application: nil.
  os::Value getAppList(const os::Value& request);
};
