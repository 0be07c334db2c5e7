/*
 * Sends the static-data report and the app-list request through ZERUZURIServiceCall::execute. The
 * typed report request passes parameterOf first; the app-list request is already a value, and
 * execute itself replaces a nil one.
 */
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportService.h"

#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportResult.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIServiceCall.h"

os::Value ZERUZURIDeviceDataReportService::reportStaticData(
    const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request) {
  return ZERUZURIServiceCall::execute(kReportType, "ZERUZURIDeviceDataReportResult",
                                      ZERUZURIServiceCall::parameterOf(request));
}

os::Value ZERUZURIDeviceDataReportService::getAppList(const os::Value& request) {
  return ZERUZURIServiceCall::execute(kAppListType, "ZERUZURIAppListResult", request);
}
