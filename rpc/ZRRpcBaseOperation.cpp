/*
 * Parses the reply on demand and keeps what it read under the operation's lock. resultJSON asks
 * responseJSON for the envelope while holding that lock, which is why the mutex has to be
 * recursive.
 */
#include "rpc/ZRRpcBaseOperation.h"

#include "rpc/ZRRpcReply.h"

os::Value ZRRpcBaseOperation::responseJSON() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!responseJSON_.isNil()) return responseJSON_;
  // An operation that already failed is not parsed, so its first error stays in place.
  if (error()) return os::Value();
  os::ErrorPtr failure;
  os::Value envelope =
      ZRRpcReply::parseEnvelope(response(), responseString(), responseData(), &failure);
  if (failure) {
    setError(failure);
    return os::Value();
  }
  responseJSON_ = envelope;
  return responseJSON_;
}

void ZRRpcBaseOperation::setResponseJSON(os::Value json) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  responseJSON_ = std::move(json);
  // The kept result came from the old envelope; clearing it makes resultJSON read the new one.
  resultJSON_ = os::Value();
}

os::Value ZRRpcBaseOperation::resultJSON() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!resultJSON_.isNil()) return resultJSON_;
  os::Value envelope = responseJSON();
  if (envelope.isNil()) return os::Value();
  os::ErrorPtr failure;
  resultJSON_ = ZRRpcReply::resultOfEnvelope(envelope, &failure);
  if (failure) setError(failure);
  return resultJSON_;
}

void ZRRpcBaseOperation::setResultJSON(os::Value json) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  resultJSON_ = std::move(json);
}
