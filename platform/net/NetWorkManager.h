// NetWorkManager: the platform's scrambled request manager. Parameters go
// out as a scrambled body (DecodeGzipBase64) with Content-Type "text/html"
// and a 10 s time-out; any reply, whatever its status or content type, comes
// back to the success block decoded (nil when it is not a scrambled body),
// and only a request that got no reply at all reaches the failure block.
// Both blocks run on the main queue; the caller gets no task back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/SDPURLSessionManager.h"

class NetWorkManager : public SDPURLSessionManager {
 public:
  using Success = std::function<void(const os::Value& responseObject)>;
  using Failure = std::function<void(const os::ErrorPtr& error)>;

  static constexpr double kTimeoutInterval = 10;

  static NetWorkManager& sharedInstance();
  // A manager over a session with the configuration (the default one when
  // none), set up like the shared one.
  static std::shared_ptr<NetWorkManager> make(
      std::optional<os::net::URLSessionConfiguration> configuration = std::nullopt);

  // POSTs to the API base address followed directly by the path.
  void PostCouponURL(const std::string& path, const os::Value& parameters, Success success,
                     Failure failure);
  // POSTs the scrambled parameters to the address.
  void POST(const std::string& URLString, const os::Value& parameters, Success success,
            Failure failure);

  std::string className() const override { return "NetWorkManager"; }

  explicit NetWorkManager(std::optional<os::net::URLSessionConfiguration> configuration);
};
