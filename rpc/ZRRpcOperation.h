// ZRRpcOperation: one RPC call. Its request is built at creation: a POST of
// the form body "operationType=<type, unescaped>&requestData=<the JSON of
// the parameter list, percent-encoded>" ("[]" as it is without a list) with
// the headers "Content-Type", a fresh lower-case "uuid", "Connection",
// "Content-Length" and, when the response cache holds a reply for this very
// body, "If-None-Match". On the request thread, when the transport has
// ended, didFinish reads the reply: a 304 is answered from the cache, other
// replies are offered to it, the envelope is read and the result decoded
// into resultObject; a failure becomes the operation's error
// ("ZRRpcErrorDomain") and one console line.
// An operation given a response before start() finishes at once from it,
// without a connection.
//
// Bounds of the exchange (os/net's, set on the request): the whole exchange,
// from the start to the end of the body, may take no longer than the call's
// time-out (10 s for a synchronous call, the config's for an asynchronous
// one), however steadily the bytes come; the reply's body may have at most
// kMaximumReplyBodyLength bytes once decoded (gzip, deflate), so a body
// without end or a compressed bomb stops there. Either ends the call as a
// transport failure: code 0, "网络无法连接".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "rpc/ZRRpcBaseOperation.h"
#include "rpc/ZRRpcMethod.h"

class ZRRpcOperation : public ZRRpcBaseOperation {
 public:
  static constexpr double kDefaultTimeout = 10.0;
  // 4 MiB: the gateway's replies (a device-data report's result, an
  // error-log receipt) are a few hundred bytes.
  static constexpr std::int64_t kMaximumReplyBodyLength = 4 * 1024 * 1024;

  // initWithURL:method:params:timeout: (params: a list, or nil for none).
  static std::shared_ptr<ZRRpcOperation> make(os::URLPtr url, ZRRpcMethodPtr method,
                                              os::Value params, double timeout = kDefaultTimeout);
  // The form body of a call.
  static os::Data buildRequestData(const ZRRpcMethod& method, const os::Value& params);
  // A new operation for the same URL, method and parameters, with the
  // 10.0 s time-out and the default flags.
  std::shared_ptr<ZRRpcOperation> copy() const;

  void start() override;
  void didStart() override;
  void didFinish() override;

  const ZRRpcMethodPtr& method() const { return method_; }
  const os::Value& params() const { return params_; }
  os::Value resultObject() const;
  void setResultObject(os::Value object);
  // Seconds of absolute time when a synchronous call queued it (0 before).
  double startTime() const { return startTime_; }
  void setStartTime(double seconds) { startTime_ = seconds; }
  // Free for callers.
  os::MutableDict& userInfo() { return userInfo_; }

  // The operation as an object of a Value (the "operation" of an
  // exception's user info).
  class Handle : public os::Object {
   public:
    explicit Handle(std::shared_ptr<ZRRpcOperation> op) : operation(std::move(op)) {}
    std::shared_ptr<ZRRpcOperation> operation;
    std::string className() const override { return "ZRRpcOperation"; }
  };

  ZRRpcOperation(os::net::URLRequest request, ZRRpcMethodPtr method, os::Value params);

 private:
  ZRRpcMethodPtr method_;
  os::Value params_;
  os::Value resultObject_;
  std::atomic<double> startTime_{0};
  os::MutableDict userInfo_;
};
