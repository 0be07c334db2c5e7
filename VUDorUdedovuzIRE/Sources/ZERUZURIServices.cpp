/*
 * Five service operations funnel into the local helper call, each adding its operation type and
 * result class name. Typed requests pass objectOrNull first; getAppList and logCollect hand over a
 * value directly.
 */
#include "VUDorUdedovuzIRE/Sources/ZERUZURIServices.h"

#include "paysdk/rpc/ZRRpcClient.h"

namespace {

// Replaces a nil parameter by the null object, so the parameter list has one element in either
// case. The getAppList request relies on this, as it does not pass objectOrNull.
os::Value call(const char* type, const char* resultClass, const os::Value& parameter) {
  const std::string returnType = std::string("@\"") + resultClass + "\"";
  return ZRRpcClient::defaultClient().executeMethod(
      ZRRpcMethod::make(type, returnType),
      os::Value::array({parameter.isNil() ? os::Value::null() : parameter}));
}

// Tests the pointer before wrapping it, so an absent request becomes the null object and not a
// wrapped empty pointer.
template <typename T>
os::Value objectOrNull(const std::shared_ptr<T>& object) {
  return object ? os::Value(object) : os::Value::null();
}

}  // namespace

os::Value ZERUZURIDeviceDataReportService::reportStaticData(
    const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request) {
  return call(kReportType, "ZERUZURIDeviceDataReportResult", objectOrNull(request));
}

os::Value ZERUZURIDeviceDataReportService::getAppList(const os::Value& request) {
  return call(kAppListType, "ZERUZURIAppListResult", request);
}

os::Value ZERUZURIAppListCmdService::getAppListCmd(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  return call(kGetType, "ZERUZURIAppListCmdResult", objectOrNull(request));
}

os::Value ZERUZURIAppListCmdService::reGetAppListCmd(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  return call(kReGetType, "ZERUZURIAppListCmdResult", objectOrNull(request));
}

os::Value ZERUZURIBugTrackMessageService::logCollect(const std::string& payload) {
  return call(kLogCollectType, "NSString", os::Value(payload));
}
