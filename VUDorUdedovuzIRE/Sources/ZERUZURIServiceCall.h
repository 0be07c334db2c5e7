// ZERUZURIServiceCall: the one way the security SDK's service classes call
// the gateway: the synchronous executeMethod of the RPC client's default
// client, with the operation type, the result type as a property type text
// (@"ClassName") and a parameter list of one element (the platform's null
// object for an absent parameter). Answers the decoded result; throws what
// the client throws (ZRRpcException).
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"

class ZERUZURIServiceCall {
 public:
  static os::Value execute(const char* operationType, const char* resultClass,
                           const os::Value& parameter);

  // A request object as a parameter: the null object when absent.
  template <typename T>
  static os::Value parameterOf(const std::shared_ptr<T>& request) {
    return request ? os::Value(request) : os::Value::null();
  }
};
