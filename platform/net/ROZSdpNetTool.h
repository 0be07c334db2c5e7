// ROZSdpNetTool: the platform's form request manager. Parameters go out as
// an ordinary form body (POST) or query (GET); the reply comes back parsed
// as JSON to the success block, and a transport error or a reply the JSON
// serializer refuses goes to the failure block, logged. Both blocks run on
// the main queue; the caller gets no task back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/SDPHTTPSessionManager.h"

class ROZSdpNetTool : public SDPHTTPSessionManager {
 public:
  using Success = std::function<void(const os::Value& responseObject)>;
  using Failure = std::function<void(const os::ErrorPtr& error)>;

  static constexpr std::int64_t kMethodPOST = 0;
  static constexpr std::int64_t kMethodGET = 1;

  static ROZSdpNetTool& sharedTool();
  // A tool over a session with the configuration, set up like the shared one.
  static std::shared_ptr<ROZSdpNetTool> make(
      std::optional<os::net::URLSessionConfiguration> configuration = std::nullopt);

  // Method 0 POSTs, method 1 GETs; any other method sends nothing and calls
  // neither block.
  void requestWithURLString(const std::string& URLString, const os::Value& parameters,
                            std::int64_t method, Success success, Failure failure);
  // POSTs to the API base address followed directly by the path.
  void PostWithURLString(const std::string& path, const os::Value& parameters, Success success,
                         Failure failure);

  std::string className() const override { return "ROZSdpNetTool"; }

  ROZSdpNetTool(std::optional<os::net::URLSessionConfiguration> configuration);
};
