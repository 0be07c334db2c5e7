/*
 * Sends JSON parameters as a scrambled POST body and hands the decoded reply, or one error, to the
 * caller's blocks. PostCouponURL puts the API base address before the path and passes on to POST,
 * which encodes the body, sets the bounds on the request and starts the task. The completion then
 * sorts the result in a fixed order: transport error, status, decoding. Managers come from make(),
 * which also builds the shared one, because the constructor alone installs no response serializer.
 */
#include "platform/net/NetWorkManager.h"

#include <atomic>

#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "platform/net/DecodeGzipBase64.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/SDPHTTPRequestSerializer.h"
#include "platform/net/SDPHTTPResponseSerializer.h"

namespace {

// 0 means no override. The value is atomic because it may be set on one thread while POST reads it
// on another.
std::atomic<double>& timeoutIntervalForTesting() {
  static std::atomic<double> seconds{0};
  return seconds;
}

}  // namespace

void NetWorkManager::setTimeoutIntervalForTesting(double seconds) {
  timeoutIntervalForTesting() = seconds;
}

// An object built directly has neither setUp() run nor the serializer installed; make() does both.
NetWorkManager::NetWorkManager(std::optional<os::net::URLSessionConfiguration> configuration)
    : SDPURLSessionManager(std::move(configuration)) {}

std::shared_ptr<NetWorkManager> NetWorkManager::make(
    std::optional<os::net::URLSessionConfiguration> configuration) {
  auto manager = std::make_shared<NetWorkManager>(
      configuration ? std::move(configuration)
                    : os::net::URLSessionConfiguration::defaultSessionConfiguration());
  manager->setUp();
  auto serializer = SDPHTTPResponseSerializer::serializer();
  serializer->acceptableContentTypes = std::set<std::string>{
      "application/json", "text/html", "text/json", "text/javascript", "text/plain"};
  manager->setResponseSerializer(serializer);
  return manager;
}

NetWorkManager& NetWorkManager::sharedInstance() {
  // Built on first use, and NoDestructor never destroys it, so the reference stays valid during
  // process exit.
  static os::NoDestructor<std::shared_ptr<NetWorkManager>> shared(make());
  return **shared;
}

void NetWorkManager::PostCouponURL(const std::string& path, const os::Value& parameters,
                                   Success success, Failure failure) {
  POST(MVEndpointTable::apiBaseURL() + path, parameters, std::move(success), std::move(failure));
}

void NetWorkManager::POST(const std::string& URLString, const os::Value& parameters,
                          Success success, Failure failure) {
  // Parameters that cannot be written as JSON leave the request without a
  // body (logged by the codec); the server answers what it makes of that.
  const std::optional<os::Data> body = DecodeGzipBase64::codingJSON(parameters);
  auto serializer = SDPHTTPRequestSerializer::serializer();
  // The parameters are passed as nil so that the serializer writes no body of its own; the
  // scrambled one is set further down.
  std::optional<os::net::URLRequest> request =
      serializer->requestWithMethod("POST", URLString, os::Value(), nullptr);
  if (!request) request = os::net::URLRequest(os::URL::parse(URLString));
  const double testing = timeoutIntervalForTesting();
  // An override of 0.3 gives 0.3 s for both time limits; 0 or a negative value gives
  // kTimeoutInterval.
  const double bound = testing > 0 ? testing : kTimeoutInterval;
  request->setTimeoutInterval(bound);
  request->setTimeoutIntervalForResource(bound);
  request->setMaximumResponseBodyLength(kMaximumResponseBodyLength);
  request->setValue(std::string("text/html"), "Content-Type");
  request->setHTTPBody(body);
  if (MVEndpointTable::isRead(URLString)) request->setHTTPShouldSendAtMostOnce(false);
  auto task = dataTaskWithRequest(
      *request, nullptr, nullptr,
      [success = std::move(success), failure = std::move(failure)](
          const os::net::URLResponsePtr& response, const os::Value& responseObject,
          const os::ErrorPtr& error) {
        OS_DCHECK_ON_MAIN();
        // No reply at all: the transport's error.
        if (responseObject.isNil() && error) {
          if (failure) failure(error);
          return;
        }
        // A status outside 200-299: the serializer's validation error.
        const auto http = os::net::asHTTPResponse(response);
        if (http && (http->statusCode() < 200 || http->statusCode() > 299)) {
          if (failure) {
            failure(error ? error
                          : os::net::makeURLError(os::net::kURLErrorBadServerResponse,
                                                  response->URL()));
          }
          return;
        }
        // A content type the serializer would refuse does not matter; a body
        // that is no scrambled reply does.
        std::optional<os::Data> data;
        // A response object that is no data leaves this empty, so no bytes reach the decoder.
        if (responseObject.isData()) data = responseObject.data();
        os::Value reply = DecodeGzipBase64::decodingJSON(data);
        if (reply.isNil()) {
          if (failure) {
            failure(os::net::makeURLError(os::net::kURLErrorCannotParseResponse,
                                          response ? response->URL() : nullptr));
          }
          return;
        }
        // Either block may be null, so each call is guarded.
        if (success) success(reply);
      });
  // The task does nothing until it is resumed.
  if (task) task->resume();
}
