// The security SDK's wire operations on the RPC client's default client.
// Each calls the synchronous executeMethod with one parameter (the request,
// or null) and returns the decoded result; it throws what the client throws
// (ZRRpcException).
#pragma once

#include <memory>

#include "VUDorUdedovuzIRE/Sources/ZERUZURIModels.h"
#include "os/base/Value.h"

class ZERUZURIDeviceDataReportService {
 public:
  static constexpr const char* kReportType = "vedize.security.vkeyDFP.staticData.report";
  static constexpr const char* kAppListType = "vedize.security.vkeyDFP.appList.get";
  os::Value reportStaticData(const std::shared_ptr<ZERUZURIDeviceDataReportRequest>& request);
  // The result type is not defined in this application: nil.
  os::Value getAppList(const os::Value& request);
};

class ZERUZURIAppListCmdService {
 public:
  static constexpr const char* kGetType = "vedize.security.vkeyDFP.appListCmd.get";
  static constexpr const char* kReGetType = "vedize.security.vkeyDFP.appListCmd.reGet";
  os::Value getAppListCmd(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
  os::Value reGetAppListCmd(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
};

class ZERUZURIBugTrackMessageService {
 public:
  static constexpr const char* kLogCollectType = "vedize.security.errorLog.collect";
  os::Value logCollect(const std::string& payload);
};
