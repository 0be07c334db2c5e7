// ROZSdpNetTool: the platform's form request manager. Parameters go out as
// an ordinary form body (POST) or query (GET); a reply parsed as a JSON
// dictionary or array comes back to the success block. Everything else goes
// to the failure block, logged (a body in the error by its size, never its
// bytes): a transport error, a status outside 200-299 or a content type the
// JSON serializer refuses, a body that is no JSON, and an empty body or a
// bare JSON value (kURLErrorCannotParseResponse). Both blocks run on the main
// queue (checked in debug builds); the caller gets no task back.
//
// Bounds: each request's whole exchange, from resume to the end of the body,
// ends after kTimeoutIntervalForResource seconds (−1001), and a body past
// kMaximumResponseBodyLength bytes after content decoding is cut off
// (−1103): the tool's replies are pages of lists, a few KiB to some hundred
// KiB, so 4 MiB leaves room and stops an endless or compressed bomb early.
// Both are set on the tool's session; a configuration given to make() may
// only tighten them.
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

  static constexpr double kTimeoutIntervalForResource = 10;
  static constexpr std::int64_t kMaximumResponseBodyLength = 4 << 20;

  static ROZSdpNetTool& sharedTool();
  // A tool over a session with the configuration (the default one when
  // none) and the tool's bounds, set up like the shared one.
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

 protected:
  // A read of the platform API (MVEndpointTable::isRead) is marked as one;
  // every other POST is sent at most once, the transport's default.
  void prepareRequest(os::net::URLRequest& request) const override;
};
