// ZERUZURIDeviceDataReportRequest: the static-data report request, registered
// with os/runtime so the RPC client's JSON mapping writes its set properties
// in declaration order. Text properties are os::Values (nil: left out on the
// wire); dataMap is a dictionary of text to text, which the class hook
// "dataMapElementClass" tells the mapping.
#pragma once

#include <string>

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

class ZERUZURIDeviceDataReportRequest : public os::Object {
 public:
  os::Value os;
  os::Value asdid;
  os::Value pubAsdid;
  os::Value priAsdid;
  os::Value token;
  os::Value dmidToken;
  os::Value version;
  os::Value lastTime;
  os::Value dataMap;  // text to text
  std::string className() const override { return "ZERUZURIDeviceDataReportRequest"; }
};

// In the header: the class is found by name, and a registration in a source
// file that nothing else refers to would not be linked.
OS_RUNTIME_REGISTER(ZERUZURIDeviceDataReportRequest) {
  using Request = ZERUZURIDeviceDataReportRequest;
  os::runtime::ClassBuilder<Request>("ZERUZURIDeviceDataReportRequest")
      .property("os", &Request::os, "NSString")
      .property("asdid", &Request::asdid, "NSString")
      .property("pubAsdid", &Request::pubAsdid, "NSString")
      .property("priAsdid", &Request::priAsdid, "NSString")
      .property("token", &Request::token, "NSString")
      .property("dmidToken", &Request::dmidToken, "NSString")
      .property("version", &Request::version, "NSString")
      .property("lastTime", &Request::lastTime, "NSString")
      .property("dataMap", &Request::dataMap, "NSDictionary")
      .classHook("dataMapElementClass",
                 [] { return os::runtime::Class::named("NSString")->value(); });
}
