/*
 * Sends form requests and sorts each outcome into the success or the failure block.
 * requestWithURLString wraps the caller's blocks in lambdas, hands them to the inherited POST or
 * GET, and turns a reply that is neither dictionary nor array into an error on the same failure
 * path. make() bounds the session configuration before the manager is built, then widens the
 * accepted content types; sharedTool() keeps one such tool for the process. Failure logs describe
 * a copy of the error, while the caller's block receives the original.
 */
#include "platform/net/ROZSdpNetTool.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLError.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/SDPJSONResponseSerializer.h"

namespace {

// A value as a failure log line shows it: every body (data) inside, also in
// underlying errors, given by its size, never by its bytes.
os::Value withBodiesBySize(const os::Value& value, int depth) {
  if (depth > 16) return value;
  if (value.isData()) return os::Value("<" + std::to_string(value.data().size()) + " bytes>");
  if (value.isError()) {
    const os::ErrorPtr error = value.error();
    if (!error) return value;
    // The error is rebuilt with its domain and code unchanged; an underlying error sits in
    // userInfo, so recursing into that dictionary reaches it too.
    return os::Value(os::Error::make(error->domain(), error->code(),
                                     withBodiesBySize(error->userInfo(), depth + 1)));
  }
  if (value.isDict()) {
    os::MutableDict copy;
    for (const auto& [key, item] : value.entries())
      copy.set(key, withBodiesBySize(item, depth + 1));
    return copy.value().copy();
  }
  if (value.isArray()) {
    os::MutableArray copy;
    for (const auto& item : value.items()) copy.add(withBodiesBySize(item, depth + 1));
    return copy.value().copy();
  }
  return value;
}

std::string loggedDescription(const os::ErrorPtr& error) {
  if (!error) return "(null)";
  // A non-null error at depth 0 takes the isError branch and comes back as an error value, so the
  // result can be dereferenced.
  return withBodiesBySize(os::Value(error), 0).error()->description();
}

}  // namespace

ROZSdpNetTool::ROZSdpNetTool(std::optional<os::net::URLSessionConfiguration> configuration)
    : SDPHTTPSessionManager(nullptr, std::move(configuration)) {}

std::shared_ptr<ROZSdpNetTool> ROZSdpNetTool::make(
    std::optional<os::net::URLSessionConfiguration> configuration) {
  // The tool's bounds hold for every request of its session; a configuration
  // given with tighter ones keeps them.
  os::net::URLSessionConfiguration bounded =
      configuration ? std::move(*configuration)
                    : os::net::URLSessionConfiguration::defaultSessionConfiguration();
  // The smaller limit wins: a configured 3 stays 3, while 60 becomes 10.
  bounded.timeoutIntervalForResource =
      std::min(bounded.timeoutIntervalForResource, kTimeoutIntervalForResource);
  // Zero or a negative length does not count as a tighter bound and is replaced by the cap of
  // 4194304 bytes; a configured 1048576 is kept.
  if (bounded.maximumResponseBodyLength <= 0 ||
      bounded.maximumResponseBodyLength > kMaximumResponseBodyLength) {
    bounded.maximumResponseBodyLength = kMaximumResponseBodyLength;
  }
  // The constructor passes its configuration on as given, so a tool built without make() gets
  // neither these bounds nor the content type added below.
  auto tool = std::make_shared<ROZSdpNetTool>(std::move(bounded));
  tool->setUp();
  auto serializer = tool->responseSerializer();
  // The types already accepted are kept; if no set is present, the result holds just text/html.
  auto types = serializer->acceptableContentTypes.value_or(std::set<std::string>{});
  types.insert("text/html");
  serializer->acceptableContentTypes = types;
  return tool;
}

ROZSdpNetTool& ROZSdpNetTool::sharedTool() {
  static os::NoDestructor<std::shared_ptr<ROZSdpNetTool>> shared(make());
  return **shared;
}

void ROZSdpNetTool::requestWithURLString(const std::string& URLString, const os::Value& parameters,
                                         std::int64_t method, Success success, Failure failure) {
  if (method != kMethodPOST && method != kMethodGET) return;
  // Transport errors and unusable replies both end here, so each is logged before the caller hears
  // of it. The log format follows the method: POST adds the "error = " prefix, GET logs the bare
  // description.
  auto failed = [failure,
                 format = method == kMethodPOST ? "error = %@" : "%@"](const os::ErrorPtr& error) {
    OS_DCHECK_ON_MAIN();
    os::log(format, loggedDescription(error));
    if (failure) failure(error);
  };
  auto succeeded = [success, failed](const DataTaskPtr& task, const os::Value& responseObject) {
    OS_DCHECK_ON_MAIN();
    // Only a dictionary or an array is a reply; an empty body or a bare
    // JSON value is one the serializer lets through.
    if (!responseObject.isDict() && !responseObject.isArray()) {
      failed(os::net::makeURLError(os::net::kURLErrorCannotParseResponse,
                                   task ? task->originalRequest().URL() : nullptr));
      return;
    }
    if (success) success(responseObject);
  };
  auto taskFailed = [failed](const DataTaskPtr&, const os::ErrorPtr& error) { failed(error); };
  if (method == kMethodPOST) {
    POST(URLString, parameters, ProgressBlock(), succeeded, taskFailed);
  } else {
    GET(URLString, parameters, ProgressBlock(), succeeded, taskFailed);
  }
}

void ROZSdpNetTool::prepareRequest(os::net::URLRequest& request) const {
  // A request without a URL cannot be looked up and keeps the default.
  if (request.URL() && MVEndpointTable::isRead(request.URL()->absoluteString()))
    request.setHTTPShouldSendAtMostOnce(false);
}

void ROZSdpNetTool::PostWithURLString(const std::string& path, const os::Value& parameters,
                                      Success success, Failure failure) {
  requestWithURLString(MVEndpointTable::apiBaseURL() + path, parameters, kMethodPOST,
                       std::move(success), [failure](const os::ErrorPtr& error) {
                         os::log("error = %@", loggedDescription(error));
                         if (failure) failure(error);
                       });
}
