// ZRRpcClient: the entry point of RPC calls. A call names a method (the
// operation type and the result type) and a parameter list, runs as a
// ZRRpcOperation on the client's queue (at most 10 at once; their network
// work on the one request thread) and gives a typed result or one error.
//
//   executeMethod / executeOperation   block the calling thread (any thread;
//       the main thread keeps running main-queue work while it waits),
//       pass the interceptors, and throw ZRRpcException on failure. These
//       two are the only places of the RPC client that throw.
//   executeMethodAsync                 returns the queued operation at once;
//       the completion block runs on the main queue with the result and the
//       error. An exception thrown by the block is caught and dropped.
//
// Gateway addresses come from the configs the callers register.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Thread.h"
#include "rpc/ZRRpcConfigManager.h"
#include "rpc/ZRRpcInterceptor.h"
#include "rpc/ZRRpcMethod.h"
#include "rpc/ZRRpcOperation.h"

class ZRRpcClient {
 public:
  static constexpr long kMaxConcurrentOperations = 10;
  using CompletionBlock = std::function<void(const os::Value& result, const os::ErrorPtr& error)>;

  // The shared client: its global config compresses request bodies.
  static ZRRpcClient& defaultClient();
  // A client of its own (global config as a fresh ZRRpcConfig).
  ZRRpcClient();
  ZRRpcClient(const ZRRpcClient&) = delete;
  ZRRpcClient& operator=(const ZRRpcClient&) = delete;

  // The result (nil when the reply has none); throws ZRRpcException.
  os::Value executeMethod(const ZRRpcMethodPtr& method, const os::Value& params);
  std::shared_ptr<ZRRpcOperation> executeMethodAsync(const ZRRpcMethodPtr& method,
                                                     const os::Value& params,
                                                     CompletionBlock completionBlock);
  os::Value executeOperation(std::shared_ptr<ZRRpcOperation> operation);

  // Appends an interceptor (nullptr: nothing).
  void addInterceptor(std::shared_ptr<ZRRpcInterceptor> interceptor);
  std::vector<std::shared_ptr<ZRRpcInterceptor>> interceptors() const;
  void setInterceptors(std::vector<std::shared_ptr<ZRRpcInterceptor>> interceptors);

  // Cancels every queued operation created on that thread (only running
  // ones take notice).
  void cancelAllOperationsInThread(const os::dispatch::ThreadPtr& thread);

  ZRRpcConfigPtr configForScope(std::int32_t scope) const {
    return configManager_->configForScope(scope);
  }
  void setConfig(const ZRRpcConfigPtr& config, std::int32_t scope) {
    configManager_->setConfig(config, scope);
  }
  ZRRpcConfigPtr preferredConfig(std::string_view operationType) {
    return configManager_->preferredConfig(operationType);
  }
  ZRRpcConfigPtr preferredConfig() { return configManager_->preferredConfig(""); }

  const os::dispatch::OperationQueuePtr& requestQueue() const { return requestQueue_; }
  const std::shared_ptr<ZRRpcConfigManager>& configManager() const { return configManager_; }

 private:
  os::dispatch::OperationQueuePtr requestQueue_;
  std::shared_ptr<ZRRpcConfigManager> configManager_;
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<ZRRpcInterceptor>> interceptors_;
};
