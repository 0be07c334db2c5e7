#include "platform/net/NetWorkManager.h"

#include "os/base/NoDestructor.h"
#include "platform/net/DecodeGzipBase64.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/SDPHTTPRequestSerializer.h"
#include "platform/net/SDPHTTPResponseSerializer.h"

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
  std::optional<os::net::URLRequest> request =
      serializer->requestWithMethod("POST", URLString, os::Value(), nullptr);
  if (!request) request = os::net::URLRequest(os::URL::parse(URLString));
  request->setTimeoutInterval(kTimeoutInterval);
  request->setValue(std::string("text/html"), "Content-Type");
  request->setHTTPBody(body);
  auto task = dataTaskWithRequest(*request, nullptr, nullptr,
                                  [success = std::move(success), failure = std::move(failure)](
                                      const os::net::URLResponsePtr&,
                                      const os::Value& responseObject, const os::ErrorPtr& error) {
                                    // Any reply counts, even with an unacceptable status or content
                                    // type; only a request that got none fails.
                                    if (!responseObject.isNil() || !error) {
                                      if (success) {
                                        std::optional<os::Data> data;
                                        if (responseObject.isData()) data = responseObject.data();
                                        success(DecodeGzipBase64::decodingJSON(data));
                                      }
                                    } else if (failure) {
                                      failure(error);
                                    }
                                  });
  if (task) task->resume();
}
