/*
 * Builds POST requests and hands them to an operation queue as JSON request operations.
 * postWithUrl settles the address, lets requestWithUrl shape the request, then wraps the caller's
 * two blocks to fit the operation's wider signatures. Two values are process-wide: the default
 * address, kept under a mutex and read only when the caller gives none, and the test time-out, an
 * atomic read as each request is built. A change to either therefore leaves requests already built
 * as they are.
 */
#include "paysdk/net/APayNetwork.h"

#include <atomic>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "paysdk/net/APJSONRequestOperation.h"

namespace {

struct DefaultAddress {
  std::mutex mutex;
  std::string url = APayNetwork::kUnconfiguredURL;
};

DefaultAddress& defaultAddress() {
  static os::NoDestructor<DefaultAddress> address;
  return *address;
}

std::atomic<double>& timeoutIntervalForTesting() {
  static std::atomic<double> seconds{0};
  return seconds;
}

}  // namespace

void APayNetwork::setTimeoutIntervalForTesting(double seconds) {
  timeoutIntervalForTesting() = seconds;
}

APayNetwork::APayNetwork() : operationQueue_(os::dispatch::OperationQueue::make()) {
  operationQueue_->setMaxConcurrentOperationCount(
      os::dispatch::OperationQueue::kDefaultMaxConcurrentOperationCount);
}

APayNetwork& APayNetwork::defaultClient() {
  static os::NoDestructor<APayNetwork> client;
  return *client;
}

std::string APayNetwork::defaultURL() {
  DefaultAddress& address = defaultAddress();
  // Held until the returned copy is made, so a setDefaultURL on another thread cannot change the
  // text midway.
  std::lock_guard<std::mutex> guard(address.mutex);
  return address.url;
}

void APayNetwork::setDefaultURL(std::string url) {
  DefaultAddress& address = defaultAddress();
  std::lock_guard<std::mutex> guard(address.mutex);
  address.url = std::move(url);
}

void APayNetwork::setUrl(const std::string&) {}

os::net::URLRequest APayNetwork::requestWithUrl(const os::URLPtr& url, const os::Value& headerDict,
                                                const std::optional<os::Data>& paramData,
                                                Sending sending) {
  os::net::URLRequest request(url);
  request.setHTTPMethod("POST");
  if (sending == Sending::Read) request.setHTTPShouldSendAtMostOnce(false);
  // Loaded once, so both time-outs agree even if a test changes the value meanwhile. 5 gives 5 s
  // for both; 0 or less gives kTimeoutInterval.
  const double testing = timeoutIntervalForTesting();
  const double bound = testing > 0 ? testing : kTimeoutInterval;
  request.setTimeoutInterval(bound);
  request.setTimeoutIntervalForResource(bound);
  request.setMaximumResponseBodyLength(kMaximumReplyLength);
  request.addValue("application/octet-stream", "Content-Type");
  if (paramData) request.setHTTPBody(*paramData);
  for (const auto& [name, value] : headerDict.entries()) {
    if (value.isNilOrNull()) continue;
    request.setValue(value.isString() ? value.str() : os::describe(value), name);
  }
  return request;
}

void APayNetwork::postWithUrl(const std::optional<std::string>& url, const os::Value& headerDict,
                              const std::optional<os::Data>& paramData, Success success,
                              Failure failure, Sending sending) {
  // Only nullopt selects the default: an empty string is parsed as given.
  os::URLPtr address = os::URL::parse(url ? *url : defaultURL());
  os::net::URLRequest request = requestWithUrl(address, headerDict, paramData, sending);
  auto operation = APJSONRequestOperation::JSONRequestOperationWithRequest(
      request,
      [success](const os::net::URLRequest&, const os::net::HTTPURLResponsePtr& response,
                const os::Value& JSON) {
        // Calling an empty std::function would throw, hence the test. Without a response the
        // caller still gets a dictionary, an empty one.
        if (success) success(JSON, response ? response->allHeaderFields() : os::Value::dict());
      },
      [failure](const os::net::URLRequest&, const os::net::HTTPURLResponsePtr&,
                const os::ErrorPtr& error, const os::Value&) {
        if (failure) failure(error);
      });
  operationQueue_->addOperation(operation);
}
