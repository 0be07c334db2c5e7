// APayNetwork: the payment SDK's HTTP client. It turns an address, a header
// dictionary and a binary body into a POST (30 s, "application/octet-stream")
// and runs it as a JSON request operation on its own operation queue; the
// raw reply body and the reply's headers, or the error, come back on the main
// queue.
//
// Bounds of every exchange (the gateways' replies are small frames):
//   idle time-out   30 s without progress              −1001
//   whole exchange  30 s from start to the end of body −1001
//   reply body      kMaximumReplyLength bytes after content decoding (a
//                   compressed bomb stops there)        −1103
// Each ends in the failure block with os/net's error, like any transport
// failure; the next request starts afresh.
//
// The default address, used when the caller gives none, is the cashier
// gateway's "https://<host>/mgw.htm": configuration (setDefaultURL, set at
// launch from the application's settings), never a constant; until it is set
// it names an address that does not resolve. setUrl changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/dispatch/OperationQueue.h"
#include "os/net/URLRequest.h"
#include "os/ui/View.h"

class APayLoadView;

class APayNetwork {
 public:
  static constexpr const char* kUnconfiguredURL = "https://cashier-gateway.invalid/mgw.htm";
  static constexpr double kTimeoutInterval = 30;
  // The longest reply a gateway sends: a framed reply with a proto part and
  // a ciphertext of at most 99999 bytes each, after their five-digit length
  // fields.
  static constexpr std::int64_t kMaximumReplyLength = 5 + 99999 + 5 + 99999;

  // Success: (reply body as data, nil for an empty body; reply header
  // dictionary). Failure: the error.
  using Success = std::function<void(const os::Value& body, const os::Value& headers)>;
  using Failure = std::function<void(const os::ErrorPtr& error)>;

  // The shared client, made once.
  static APayNetwork& defaultClient();

  // Tests only: the bound (both kinds) of the requests made from now on, for
  // a test whose subject is not the bound (many requests queued behind the
  // connections a host may have, on a busy machine); 0 gives
  // kTimeoutInterval again. Any thread.
  static void setTimeoutIntervalForTesting(double seconds);

  // The default address (configuration).
  static std::string defaultURL();
  static void setDefaultURL(std::string url);

  // Accepts the text and changes nothing.
  void setUrl(const std::string& url);

  // Whether a request may reach the gateway more than once. Every request
  // is a POST and sent at most once by default (URLRequest's
  // HTTPShouldSendAtMostOnce): never again by the transport after its
  // connection died before the answer, and a redirect is its answer. A
  // read (a question that changes nothing on the gateway) keeps the
  // transport's one resend on a fresh connection.
  enum class Sending { AtMostOnce, Read };

  // POSTs the body to the address (the default one for nullopt) with the
  // headers; the blocks run on the main queue.
  void postWithUrl(const std::optional<std::string>& url, const os::Value& headerDict,
                   const std::optional<os::Data>& paramData, Success success, Failure failure,
                   Sending sending = Sending::AtMostOnce);
  // The request: POST, 30 s (idle and whole exchange), a reply body of at
  // most kMaximumReplyLength, "Content-Type" "application/octet-stream", the
  // body when given, then every header of the dictionary whose value is
  // present (replacing an earlier value; nil and null values are skipped,
  // numbers written as their text), sent at most once unless it is a read.
  static os::net::URLRequest requestWithUrl(const os::URLPtr& url, const os::Value& headerDict,
                                            const std::optional<os::Data>& paramData,
                                            Sending sending = Sending::AtMostOnce);

  const os::dispatch::OperationQueuePtr& operationQueue() const { return operationQueue_; }
  // Kept for callers; the client itself shows nothing.
  std::shared_ptr<APayLoadView> loadView;
  std::shared_ptr<os::ui::View> maskView;

  APayNetwork();

 private:
  os::dispatch::OperationQueuePtr operationQueue_;
};
