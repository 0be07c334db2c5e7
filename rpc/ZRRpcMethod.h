// ZRRpcMethod: what an RPC call invokes: the remote operation type and the
// type its result is decoded into ("B", @"Name" or a bare class name, see
// ZRJsonDecoder::decodeWithClassName), with the element class of a list or
// map result. resultClass is kept for callers; the client does not read it.
#pragma once

#include <memory>
#include <string>

#include "os/runtime/Class.h"

class ZRRpcMethod;
using ZRRpcMethodPtr = std::shared_ptr<ZRRpcMethod>;

class ZRRpcMethod {
 public:
  static ZRRpcMethodPtr make(std::string operationType, std::string returnType,
                             const os::runtime::Class* elementClass = nullptr) {
    auto method = std::make_shared<ZRRpcMethod>();
    method->operationType = std::move(operationType);
    method->returnType = std::move(returnType);
    method->elementClass = elementClass;
    return method;
  }

  std::string operationType;  // "vedize.security.errorLog.collect", ...
  const os::runtime::Class* resultClass = nullptr;
  std::string returnType;
  const os::runtime::Class* elementClass = nullptr;
};
