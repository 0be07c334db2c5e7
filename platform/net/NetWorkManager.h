// NetWorkManager: the platform's scrambled request manager. Parameters go
// out as a scrambled body (DecodeGzipBase64) with Content-Type "text/html";
// a reply with a status in 200-299 whose body decodes comes back to the
// success block as the decoded dictionary or array, whatever its content
// type. Everything else reaches the failure block: the transport's error
// when there was no reply, the serializer's validation error
// (kURLErrorBadServerResponse) for another status, and
// kURLErrorCannotParseResponse for a body that is no scrambled reply
// (garbage, an HTML page, empty, cut short, no valid text). Both blocks run
// on the main queue (checked in debug builds); the caller gets no task back.
//
// Every request is sent at most once (the transport's default for a POST):
// on a connection of its own, never again by the transport after its
// connection died (the failure block gets the transport's error, and only
// the server knows whether it was carried out), and a redirect is its
// answer. A read of the platform API (MVEndpointTable::isRead: a list, a
// balance, the pay-result question) is marked as one and keeps the
// transport's one resend on a fresh connection.
//
// Bounds of every request: kTimeoutInterval seconds without progress, the
// same for the whole exchange from resume to the end of the body (−1001),
// and kMaximumResponseBodyLength bytes of body after content decoding
// (−1103). The platform's replies are a few KiB; 4 MiB of wire body leaves
// room for any list and stops an endless or compressed bomb early (the
// scrambled body's own gzip has its ceiling in rozLFCGzipUtillity).
#pragma once

#include <cstdint>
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
  static constexpr std::int64_t kMaximumResponseBodyLength = 4 << 20;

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

  // Tests only: the bound (both kinds) of the requests made from now on, so
  // a test can hold an answer past it without waiting 10 s; 0 gives
  // kTimeoutInterval again. Any thread.
  static void setTimeoutIntervalForTesting(double seconds);

  std::string className() const override { return "NetWorkManager"; }

  explicit NetWorkManager(std::optional<os::net::URLSessionConfiguration> configuration);
};
