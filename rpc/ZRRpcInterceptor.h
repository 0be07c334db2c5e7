// ZRRpcInterceptor: sees every synchronous call of a client before it is
// queued and after it has finished, and answers the operation to go on with
// (the same one or a replacement). An operation that comes back from
// beforeRpcOperation with a −999 error is not sent: the call answers nil.
#pragma once

#include <memory>

class ZRRpcOperation;

class ZRRpcInterceptor {
 public:
  virtual ~ZRRpcInterceptor() = default;
  virtual std::shared_ptr<ZRRpcOperation> beforeRpcOperation(
      std::shared_ptr<ZRRpcOperation> operation) = 0;
  virtual std::shared_ptr<ZRRpcOperation> afterRpcOperation(
      std::shared_ptr<ZRRpcOperation> operation) = 0;
};
