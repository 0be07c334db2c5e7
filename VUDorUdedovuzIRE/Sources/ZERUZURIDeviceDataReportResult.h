// ZERUZURIDeviceDataReportResult: the static-data report's result (the base
// result's fields, then these texts), registered with os/runtime so the RPC
// client makes it by name and fills it by property name.
#pragma once

#include <string>

#include "VUDorUdedovuzIRE/Sources/ZERUZURIBaseResult.h"
#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

class ZERUZURIDeviceDataReportResult : public ZERUZURIBaseResult {
 public:
  os::Value asdid;
  os::Value token;
  os::Value currentTime;
  os::Value version;
  os::Value vkeySwitch;
  os::Value bugTrackSwitch;
  os::Value appListVer;
  std::string className() const override { return "ZERUZURIDeviceDataReportResult"; }
};

// In the header: results are made by name.
OS_RUNTIME_REGISTER(ZERUZURIDeviceDataReportResult) {
  using Result = ZERUZURIDeviceDataReportResult;
  os::runtime::ClassBuilder<Result>("ZERUZURIDeviceDataReportResult", "ZERUZURIBaseResult")
      .property("asdid", &Result::asdid, "NSString")
      .property("token", &Result::token, "NSString")
      .property("currentTime", &Result::currentTime, "NSString")
      .property("version", &Result::version, "NSString")
      .property("vkeySwitch", &Result::vkeySwitch, "NSString")
      .property("bugTrackSwitch", &Result::bugTrackSwitch, "NSString")
      .property("appListVer", &Result::appListVer, "NSString");
}
