// ASSNetworkCoordinator: builds the static-data report from a collector, the
// task arguments and the device record, sends it (ASSRPCUpdater) and turns
// the result into the gateway reply dictionary: "success" 1 or 0 and, on
// success, "asdid", "token", "time", "vkeyon", "logon", "appver" when set.
#pragma once

#include <memory>

#include "VUDorUdedovuzIRE/Sources/ASSStaticInfoCollector.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageModel.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIAppListCmdRequest.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportRequest.h"
#include "VUDorUdedovuzIRE/Sources/ZERUZURIDeviceDataReportResult.h"
#include "os/base/Value.h"

class ASSNetworkCoordinator {
 public:
  static os::Value updateStaticInfo(const ASSStaticInfoCollector& collector, const os::Value& args,
                                    const ASSStorageModel& model);
  static std::shared_ptr<ZERUZURIDeviceDataReportRequest> generateStaticRequest(
      const ASSStaticInfoCollector& collector, const os::Value& args, const ASSStorageModel& model);
  static os::Value parseRPCResult(const std::shared_ptr<ZERUZURIDeviceDataReportResult>& result);
  static std::shared_ptr<ZERUZURIAppListCmdRequest> generateFirstApplistCmdRequest(
      const os::Value& args, const ASSStorageModel& model);
  static std::shared_ptr<ZERUZURIAppListCmdRequest> generateSecondApplistCmdRequest(
      const os::Value& args, const ASSStorageModel& model, const std::string& scanResult);
  // Stores "appListData" and "appListVer" of a command result (a dictionary
  // or an object with those properties) as the app-scheme list and version.
  static void saveApplistCmd(const os::Value& result);
};
