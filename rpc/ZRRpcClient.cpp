/*
 * Runs RPC operations on one queue in two ways. The blocking way picks a config, builds an
 * operation, passes it through the interceptors, queues it, waits, and turns a failure into
 * ZRRpcException. The asynchronous way queues the operation directly, without interceptors, and
 * delivers result and error on the main queue. The interceptor list is shared between threads
 * under a lock and copied out for use.
 */
#include "rpc/ZRRpcClient.h"

#include "os/base/Date.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/net/URLError.h"
#include "rpc/ZRRpcException.h"

namespace {
// Seconds between 1970 and the platform's reference date (2001-01-01).
constexpr double kReferenceDateOffset = 978307200.0;
}  // namespace

ZRRpcClient& ZRRpcClient::defaultClient() {
  // The static's initializer runs once even with several threads arriving, so compression is set
  // before a caller gets the client. NoDestructor keeps it usable while the process exits.
  static ZRRpcClient& client = []() -> ZRRpcClient& {
    static os::NoDestructor<ZRRpcClient> made;
    made->configForScope(ZRRpcConfigScopeGlobal)->requestGZip = true;
    return *made;
  }();
  return client;
}

ZRRpcClient::ZRRpcClient()
    : requestQueue_(os::dispatch::OperationQueue::make("ZRRpcClient")),
      configManager_(std::make_shared<ZRRpcConfigManager>()) {
  requestQueue_->setMaxConcurrentOperationCount(kMaxConcurrentOperations);
}

os::Value ZRRpcClient::executeMethod(const ZRRpcMethodPtr& method, const os::Value& params) {
  ZRRpcConfigPtr config = preferredConfig(method ? method->operationType : "");
  // The config's time-out is not passed here, so the operation keeps its default;
  // executeMethodAsync does pass it.
  auto operation = ZRRpcOperation::make(config->gatewayURL, method, params);
  operation->setNetworkActivityIndicatorVisible(config->networkActivityIndicatorVisible);
  operation->setRequestBodyGZip(config->requestGZip);
  return executeOperation(std::move(operation));
}

os::Value ZRRpcClient::executeOperation(std::shared_ptr<ZRRpcOperation> operation) {
  // A copy, so both passes use the same interceptors even if the list changes during the call, and
  // no lock is held while they run.
  auto chain = interceptors();
  for (const auto& interceptor : chain) {
    // An interceptor may return another operation or none; after none, the rest are skipped and
    // the call gives nil.
    if (operation) operation = interceptor->beforeRpcOperation(std::move(operation));
  }
  if (!operation) return os::Value();
  // An operation marked cancelled by an interceptor is never queued: the caller gets nil, not an
  // exception, and the second pass is skipped.
  if (auto error = operation->error(); error && error->code() == os::net::kURLErrorCancelled) {
    return os::Value();
  }
  operation->setStartTime(os::Date::now().timeIntervalSince1970 - kReferenceDateOffset);
  requestQueue_->addOperation(operation);
  operation->waitUntilFinished();
  for (const auto& interceptor : chain) {
    if (operation) operation = interceptor->afterRpcOperation(std::move(operation));
  }
  if (!operation) return os::Value();
  if (os::ErrorPtr error = operation->error()) {
    // The error's info is copied because the entry with the operation belongs to the exception
    // alone.
    os::MutableDict info = os::MutableDict::from(error->userInfo().mutableCopy());
    info.set("operation", os::Value(std::make_shared<ZRRpcOperation::Handle>(operation)));
    ZRRpcException::raise(static_cast<std::int32_t>(error->code()), error->localizedDescription(),
                          info.value());
  }
  return operation->resultObject();
}

std::shared_ptr<ZRRpcOperation> ZRRpcClient::executeMethodAsync(const ZRRpcMethodPtr& method,
                                                                const os::Value& params,
                                                                CompletionBlock completionBlock) {
  ZRRpcConfigPtr config = preferredConfig(method ? method->operationType : "");
  auto operation = ZRRpcOperation::make(config->gatewayURL, method, params, config->timeout);
  // The completion holds the operation until it has run: the queue lets go
  // of a finished operation before its completion runs, and a weak hold
  // would hand the block nothing. The operation drops the block once run.
  operation->setCompletionBlock([operation, completionBlock = std::move(completionBlock)] {
    // Result and error are read here and captured by value, so the block on the main queue does
    // not need the operation.
    os::Value result = operation->resultObject();
    os::ErrorPtr error = operation->error();
    os::dispatch::mainQueue()->async([completionBlock, result, error] {
      if (!completionBlock) return;
      try {
        completionBlock(result, error);
      } catch (...) {
        // A caller's exception must not end the main queue.
      }
    });
  });
  requestQueue_->addOperation(operation);
  return operation;
}

void ZRRpcClient::addInterceptor(std::shared_ptr<ZRRpcInterceptor> interceptor) {
  if (!interceptor) return;
  std::lock_guard<std::mutex> guard(lock_);
  interceptors_.push_back(std::move(interceptor));
}

std::vector<std::shared_ptr<ZRRpcInterceptor>> ZRRpcClient::interceptors() const {
  std::lock_guard<std::mutex> guard(lock_);
  return interceptors_;
}

void ZRRpcClient::setInterceptors(std::vector<std::shared_ptr<ZRRpcInterceptor>> interceptors) {
  std::lock_guard<std::mutex> guard(lock_);
  interceptors_ = std::move(interceptors);
}

void ZRRpcClient::cancelAllOperationsInThread(const os::dispatch::ThreadPtr& thread) {
  for (const auto& op : requestQueue_->operations()) {
    // Operations of another kind have no creating thread to compare and are left alone.
    auto operation = std::dynamic_pointer_cast<ZRURLRequestOperation>(op);
    if (operation && operation->createdThread() == thread) operation->cancel();
  }
}
