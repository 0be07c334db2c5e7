#include "platform/net/ROZSdpNetTool.h"

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/SDPJSONResponseSerializer.h"

ROZSdpNetTool::ROZSdpNetTool(std::optional<os::net::URLSessionConfiguration> configuration)
    : SDPHTTPSessionManager(nullptr, std::move(configuration)) {}

std::shared_ptr<ROZSdpNetTool> ROZSdpNetTool::make(
    std::optional<os::net::URLSessionConfiguration> configuration) {
  auto tool = std::make_shared<ROZSdpNetTool>(std::move(configuration));
  tool->setUp();
  auto serializer = tool->responseSerializer();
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
  auto succeeded = [success](const DataTaskPtr&, const os::Value& responseObject) {
    if (success) success(responseObject);
  };
  if (method == kMethodPOST) {
    POST(URLString, parameters, ProgressBlock(), succeeded,
         [failure](const DataTaskPtr&, const os::ErrorPtr& error) {
           os::log("error = %@", error ? error->description() : std::string("(null)"));
           if (failure) failure(error);
         });
  } else if (method == kMethodGET) {
    GET(URLString, parameters, ProgressBlock(), succeeded,
        [failure](const DataTaskPtr&, const os::ErrorPtr& error) {
          os::log("%@", error ? error->description() : std::string("(null)"));
          if (failure) failure(error);
        });
  }
}

void ROZSdpNetTool::PostWithURLString(const std::string& path, const os::Value& parameters,
                                      Success success, Failure failure) {
  requestWithURLString(MVEndpointTable::apiBaseURL() + path, parameters, kMethodPOST,
                       std::move(success), [failure](const os::ErrorPtr& error) {
                         os::log("error = %@",
                                 error ? error->description() : std::string("(null)"));
                         if (failure) failure(error);
                       });
}
