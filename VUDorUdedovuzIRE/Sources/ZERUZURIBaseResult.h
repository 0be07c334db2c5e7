// ZERUZURIBaseResult: the fields every security RPC result has, registered
// with os/runtime so the RPC client fills a result by property name.
#pragma once

#include <string>

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

class ZERUZURIBaseResult : public os::Object {
 public:
  bool success = false;
  os::Value resultCode;
  std::string className() const override { return "ZERUZURIBaseResult"; }
};

// In the header: results are made by name.
OS_RUNTIME_REGISTER(ZERUZURIBaseResult) {
  os::runtime::ClassBuilder<ZERUZURIBaseResult>("ZERUZURIBaseResult")
      .property("success", &ZERUZURIBaseResult::success)
      .property("resultCode", &ZERUZURIBaseResult::resultCode, "NSString");
}
