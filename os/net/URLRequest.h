// os::net::URLRequest: an HTTP request (NSURLRequest / NSMutableURLRequest).
// A value type: copies are independent; the body stream is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/URL.h"
#include "os/foundation/InputStream.h"
#include "os/net/HTTPHeaderFields.h"

namespace os::net {

enum class URLRequestCachePolicy : unsigned {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
  ReturnCacheDataElseLoad = 2,
  ReturnCacheDataDontLoad = 3,
  ReloadIgnoringLocalAndRemoteCacheData = 4,
  ReloadRevalidatingCacheData = 5,
};

inline constexpr double kDefaultTimeoutInterval = 60.0;

class URLRequest {
 public:
  URLRequest() = default;
  explicit URLRequest(
      os::URLPtr url,
      URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
      double timeoutInterval = kDefaultTimeoutInterval)
      : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}
  static URLRequest requestWithURL(os::URLPtr url) { return URLRequest(std::move(url)); }

  const os::URLPtr& URL() const { return url_; }
  void setURL(os::URLPtr url) { url_ = std::move(url); }

  // "GET" by default.
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = method.empty() ? "GET" : std::move(method); }

  const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
  void setAllHTTPHeaderFields(HTTPHeaderFields fields) { headers_ = std::move(fields); }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const {
    return headers_.value(name);
  }
  // setValue:forHTTPHeaderField:; nullopt removes the field.
  void setValue(std::optional<std::string> value, std::string_view name) {
    if (value) {
      headers_.set(name, std::move(*value));
    } else {
      headers_.remove(name);
    }
  }
  void addValue(std::string_view value, std::string_view name) { headers_.add(name, value); }

  // The body: data or a stream; setting one clears the other.
  const std::optional<os::Data>& HTTPBody() const { return body_; }
  void setHTTPBody(std::optional<os::Data> body) {
    body_ = std::move(body);
    if (body_) bodyStream_.reset();
  }
  const std::shared_ptr<os::foundation::InputStream>& HTTPBodyStream() const { return bodyStream_; }
  void setHTTPBodyStream(std::shared_ptr<os::foundation::InputStream> stream) {
    bodyStream_ = std::move(stream);
    if (bodyStream_) body_.reset();
  }

  // Seconds without progress after which the request fails with -1001.
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  // Limits of this request's whole load, on top of its session's (the
  // session's configuration has the same two; a connection has no
  // configuration, so this is how its loads get them). Where the request and
  // its session both set one, the smaller applies. The limits of the request
  // a load begins with hold for all of it, redirects included.
  // Seconds from the start to the end of the body before the load fails with
  // −1001; 0 for no limit of the request's own.
  double timeoutIntervalForResource() const { return resourceTimeoutInterval_; }
  void setTimeoutIntervalForResource(double seconds) { resourceTimeoutInterval_ = seconds; }
  // The most bytes the body may have after content decoding (gzip, deflate);
  // over it the load is cancelled and fails with −1103. 0 for no limit of the
  // request's own.
  std::int64_t maximumResponseBodyLength() const { return maximumResponseBodyLength_; }
  void setMaximumResponseBodyLength(std::int64_t bytes) { maximumResponseBodyLength_ = bytes; }
  URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }
  // Whether stored cookies are sent and received cookies stored (default yes).
  bool HTTPShouldHandleCookies() const { return shouldHandleCookies_; }
  void setHTTPShouldHandleCookies(bool value) { shouldHandleCookies_ = value; }
  bool HTTPShouldUsePipelining() const { return shouldUsePipelining_; }
  void setHTTPShouldUsePipelining(bool value) { shouldUsePipelining_ = value; }
  // Whether the request is sent at most once: a request that changes state
  // on the server (a pay, an order, a claim, a registration, a post) must
  // never reach it twice for one call. Such a request goes out on a fresh
  // connection that is closed after it, never on a kept-alive one: a
  // kept-alive connection may have died unseen, and a request lost on it
  // would be sent again on a new one without anybody knowing whether the
  // first was carried out. A request that loses its connection fails instead
  // (−1005, or −1001 on silence), and only the server can say what became of
  // it. Nor does it follow a redirect: the redirect's answer is its final
  // one (a 307 or 308 would send the same body to another address).
  //
  // Default: yes for every method that may change state (anything but GET,
  // HEAD, OPTIONS and TRACE: isReadMethod). A client sets no for a request
  // it knows to be a read whatever its method (a question asked by POST),
  // which then keeps the transport's one resend on a fresh connection; and
  // yes for a GET that changes state (a claim sent as a GET).
  bool HTTPShouldSendAtMostOnce() const { return sendAtMostOnce_.value_or(!isReadMethod(method_)); }
  void setHTTPShouldSendAtMostOnce(bool value) { sendAtMostOnce_ = value; }
  // GET, HEAD, OPTIONS and TRACE (letter case as sent: methods are
  // case-sensitive).
  static bool isReadMethod(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
  }
  bool allowsCellularAccess() const { return allowsCellularAccess_; }
  void setAllowsCellularAccess(bool value) { allowsCellularAccess_ = value; }
  unsigned networkServiceType() const { return networkServiceType_; }
  void setNetworkServiceType(unsigned value) { networkServiceType_ = value; }
  const os::URLPtr& mainDocumentURL() const { return mainDocumentURL_; }
  void setMainDocumentURL(os::URLPtr url) { mainDocumentURL_ = std::move(url); }

  // "<NSMutableURLRequest: 0x...> { URL: ... }" is left to callers; this is
  // the "{ URL: <absolute> }" part.
  std::string description() const;

 private:
  os::URLPtr url_;
  std::string method_ = "GET";
  HTTPHeaderFields headers_;
  std::optional<os::Data> body_;
  std::shared_ptr<os::foundation::InputStream> bodyStream_;
  URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeoutInterval_ = kDefaultTimeoutInterval;
  double resourceTimeoutInterval_ = 0;
  std::int64_t maximumResponseBodyLength_ = 0;
  bool shouldHandleCookies_ = true;
  bool shouldUsePipelining_ = false;
  std::optional<bool> sendAtMostOnce_;  // nullopt: by the method
  bool allowsCellularAccess_ = true;
  unsigned networkServiceType_ = 0;
  os::URLPtr mainDocumentURL_;
};

using MutableURLRequest = URLRequest;

}  // namespace os::net
