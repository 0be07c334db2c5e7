/*
 * Builds and throws the exception that carries a code, a reason and user info, and finds the
 * failed operation again from that user info. Both raise overloads use kName as the name; the
 * shorter one passes a nil user info.
 */
#include "rpc/ZRRpcException.h"

#include "rpc/ZRRpcOperation.h"

ZRRpcException::ZRRpcException(std::string name, std::optional<std::string> reason,
                               os::Value userInfo, std::int32_t code)
    : name_(std::move(name)),
      reason_(reason ? std::move(*reason) : std::string(kUnknownReason)),
      userInfo_(std::move(userInfo)),
      code_(code) {}

ZRRpcException ZRRpcException::exceptionWithName(std::string name,
                                                 std::optional<std::string> reason,
                                                 os::Value userInfo, std::int32_t code) {
  return ZRRpcException(std::move(name), std::move(reason), std::move(userInfo), code);
}

void ZRRpcException::raise(std::int32_t code, std::optional<std::string> message) {
  throw ZRRpcException(kName, std::move(message), os::Value(), code);
}

void ZRRpcException::raise(std::int32_t code, std::optional<std::string> message,
                           os::Value userInfo) {
  throw ZRRpcException(kName, std::move(message), std::move(userInfo), code);
}

std::shared_ptr<ZRRpcOperation> ZRRpcException::operation() const {
  auto handle = userInfo_["operation"].objectAs<ZRRpcOperation::Handle>();
  // The operation travels inside a Handle object; without one the answer is null.
  return handle ? handle->operation : nullptr;
}
