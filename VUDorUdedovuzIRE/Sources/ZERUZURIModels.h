// The security SDK's RPC request and result models, registered with
// os/runtime so the RPC client's JSON mapping writes the set properties of a
// request in declaration order and fills a result by property name. Text
// properties are os::Values (nil: left out on the wire).
#pragma once

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

// The static-data report request.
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

// The fields shared by results; a result class derives from it in C++ and also names it as its
// superclass when registered.
class ZERUZURIBaseResult : public os::Object {
 public:
  // Starts false, so a result whose reply carries no success field does not read as successful.
  bool success = false;
  os::Value resultCode;
  std::string className() const override { return "ZERUZURIBaseResult"; }
};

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

// Here applist is registered as one NSString, not as an array, so a caller has to put the whole
// list into a single text.
class ZERUZURIAppListCmdRequest : public os::Object {
 public:
  os::Value os;
  os::Value userId;
  os::Value asdid;
  os::Value token;
  os::Value applist;
  std::string className() const override { return "ZERUZURIAppListCmdRequest"; }
};

// The mapping sees the quoted names, not the C++ members: renaming a member leaves the wire as it
// is, while changing a quoted name or the order of the property lines changes the JSON that is
// written.
OS_RUNTIME_REGISTER(ZERUZURIModels) {
  using os::runtime::ClassBuilder;
  using Request = ZERUZURIDeviceDataReportRequest;
  // NSDictionary alone does not tell what the entries of dataMap are, so the class hook supplies
  // NSString as their class. The lambda looks that class up when the hook is called, not while
  // this registration runs.
  ClassBuilder<Request>("ZERUZURIDeviceDataReportRequest")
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
  // The flag is given without a type text because it is a plain bool member; an os::Value member
  // can hold anything, so its class is named.
  ClassBuilder<ZERUZURIBaseResult>("ZERUZURIBaseResult")
      .property("success", &ZERUZURIBaseResult::success)
      .property("resultCode", &ZERUZURIBaseResult::resultCode, "NSString");
  using Result = ZERUZURIDeviceDataReportResult;
  // The second argument names the superclass, which ties success and resultCode to this class
  // without listing them again. Keep it in step with the C++ base class.
  ClassBuilder<Result>("ZERUZURIDeviceDataReportResult", "ZERUZURIBaseResult")
      .property("asdid", &Result::asdid, "NSString")
      .property("token", &Result::token, "NSString")
      .property("currentTime", &Result::currentTime, "NSString")
      .property("version", &Result::version, "NSString")
      .property("vkeySwitch", &Result::vkeySwitch, "NSString")
      .property("bugTrackSwitch", &Result::bugTrackSwitch, "NSString")
      .property("appListVer", &Result::appListVer, "NSString");
  using AppList = ZERUZURIAppListCmdRequest;
  ClassBuilder<AppList>("ZERUZURIAppListCmdRequest")
      .property("os", &AppList::os, "NSString")
      .property("userId", &AppList::userId, "NSString")
      .property("asdid", &AppList::asdid, "NSString")
      .property("token", &AppList::token, "NSString")
      .property("applist", &AppList::applist, "NSString");
}
