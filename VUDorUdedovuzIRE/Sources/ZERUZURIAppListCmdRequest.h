// ZERUZURIAppListCmdRequest: the app-list command request (first and
// repeated), registered with os/runtime so the RPC client's JSON mapping
// writes its set properties in declaration order. Texts; nil is left out.
#pragma once

#include <string>

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

class ZERUZURIAppListCmdRequest : public os::Object {
 public:
  os::Value os;
  os::Value userId;
  os::Value asdid;
  os::Value token;
  os::Value applist;
  std::string className() const override { return "ZERUZURIAppListCmdRequest"; }
};

// In the header, beside the class, like the other security RPC models.
OS_RUNTIME_REGISTER(ZERUZURIAppListCmdRequest) {
  using AppList = ZERUZURIAppListCmdRequest;
  os::runtime::ClassBuilder<AppList>("ZERUZURIAppListCmdRequest")
      .property("os", &AppList::os, "NSString")
      .property("userId", &AppList::userId, "NSString")
      .property("asdid", &AppList::asdid, "NSString")
      .property("token", &AppList::token, "NSString")
      .property("applist", &AppList::applist, "NSString");
}
