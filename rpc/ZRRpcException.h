// ZRRpcException: what the RPC client's synchronous calls (executeMethod,
// executeOperation) throw for a failed call: the error's code, its
// description text as the reason, and its user info plus "operation" (the
// failed operation). It is the one exception of the RPC client: callers
// catch it at the call; it never leaves a queue or thread body.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"

class ZRRpcOperation;

class ZRRpcException : public std::exception {
 public:
  static constexpr const char* kName = "ZRRpcException";
  static constexpr const char* kUnknownReason = "发生未知错误";

  ZRRpcException(std::string name, std::optional<std::string> reason, os::Value userInfo,
                 std::int32_t code);
  // A missing reason becomes "发生未知错误".
  static ZRRpcException exceptionWithName(std::string name, std::optional<std::string> reason,
                                          os::Value userInfo, std::int32_t code);
  [[noreturn]] static void raise(std::int32_t code, std::optional<std::string> message);
  [[noreturn]] static void raise(std::int32_t code, std::optional<std::string> message,
                                 os::Value userInfo);

  const char* what() const noexcept override { return reason_.c_str(); }
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const os::Value& userInfo() const { return userInfo_; }
  std::int32_t code() const { return code_; }
  void setCode(std::int32_t code) { code_ = code; }
  // The operation under "operation" in the user info, when there is one.
  std::shared_ptr<ZRRpcOperation> operation() const;

 private:
  std::string name_;
  std::string reason_;
  os::Value userInfo_;
  std::int32_t code_;
};
