/*
 * Adds to the HTTP operation's status and type checks a reply value that is the unparsed body.
 * When the operation finishes, its completion block asks error() first and sends a failure
 * straight to the failure queue. Otherwise the processing queue prepares the value, error() is
 * asked once more, and the matching callback goes to its own queue. The inherited lock_ guards the
 * cached value and its error.
 */
#include "paysdk/net/APJSONRequestOperation.h"

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"

APJSONRequestOperation::APJSONRequestOperation(os::net::URLRequest request)
    : APHTTPRequestOperation(std::move(request)) {}

// Called by copy() in the base class, so a copied operation keeps this class.
std::shared_ptr<APURLConnectionOperation> APJSONRequestOperation::makeSibling(
    os::net::URLRequest request) const {
  return std::make_shared<APJSONRequestOperation>(std::move(request));
}

std::shared_ptr<APJSONRequestOperation> APJSONRequestOperation::JSONRequestOperationWithRequest(
    const os::net::URLRequest& request, RequestSuccess success, RequestFailure failure) {
  auto operation = std::make_shared<APJSONRequestOperation>(request);
  operation->setCompletionBlockWithSuccess(
      [success](const std::shared_ptr<APJSONRequestOperation>& op, const os::Value& JSON) {
        // Both wrappers are installed even if the caller passed no callback, so the test is made
        // here, when they run.
        if (success) success(op->request(), op->HTTPResponse(), JSON);
      },
      [failure](const std::shared_ptr<APJSONRequestOperation>& op, const os::ErrorPtr& error) {
        if (failure) failure(op->request(), op->HTTPResponse(), error, op->responseJSON());
      });
  return operation;
}

bool APJSONRequestOperation::canProcessRequest(const os::net::URLRequest& request) {
  if (request.URL() && request.URL()->pathExtension() == "json") return true;
  return canProcessRequestFor("APJSONRequestOperation", request);
}

os::dispatch::QueuePtr APJSONRequestOperation::processingQueue() {
  static os::NoDestructor<os::dispatch::QueuePtr> queue(
      os::dispatch::makeConcurrentQueue(kProcessingQueueLabel));
  return *queue;
}

os::Value APJSONRequestOperation::responseJSON() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Filled once and then kept. Before the finish it stays nil, so an early call caches nothing.
  if (responseJSON_.isNil() && isFinished() && !JSONError_) {
    auto data = responseData();
    if (data && !data->empty()) responseJSON_ = os::Value(*data);
  }
  return responseJSON_;
}

os::ErrorPtr APJSONRequestOperation::JSONError() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return JSONError_;
}

os::ErrorPtr APJSONRequestOperation::error() {
  if (auto error = JSONError()) return error;
  return APHTTPRequestOperation::error();
}

void APJSONRequestOperation::setCompletionBlockWithSuccess(JSONSuccess success,
                                                           JSONFailure failure) {
  if (!success && !failure) {
    setCompletionBlock(nullptr);
    return;
  }
  // The block holds the operation until it has run (once, when finished).
  auto me = std::static_pointer_cast<APJSONRequestOperation>(shared_from_this());
  setCompletionBlock([me, success, failure] {
    if (os::ErrorPtr error = me->error()) {
      if (failure) me->failureCallbackQueue()->async([me, failure, error] { failure(me, error); });
      return;
    }
    // A second hop keeps the thread that ran the completion block free while the value is
    // prepared. The error is asked again because responseJSON() has run in between.
    processingQueue()->async([me, success, failure] {
      os::Value JSON = me->responseJSON();
      if (os::ErrorPtr error = me->error()) {
        if (failure)
          me->failureCallbackQueue()->async([me, failure, error] { failure(me, error); });
      } else if (success) {
        me->successCallbackQueue()->async([me, success, JSON] { success(me, JSON); });
      }
    });
  });
}
