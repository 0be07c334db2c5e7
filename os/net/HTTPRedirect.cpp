/*
 * Holds the state of one load's chain of redirects. begin() stores a redirect's head and empties
 * the body kept for the one before, appendBody() collects bytes up to the limit, and propose()
 * turns the stored head into the next request or an error code. The count is not reset by begin(),
 * so it spans the whole chain. propose() needs begin() first: without a response it finds no
 * Location and answers with an error.
 */
#include "os/net/HTTPRedirect.h"

#include <algorithm>

#include "os/base/Strings.h"
#include "os/net/URLError.h"

namespace os::net {

namespace {

constexpr int kMaxRedirects = 16;
constexpr std::size_t kMaxRedirectBody = 1 << 20;

}  // namespace

bool HTTPRedirect::isRedirect(int status, const HTTPHeaderFields& fields) {
  return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
         fields.contains("Location");
}

void HTTPRedirect::begin(HTTPURLResponsePtr response) {
  response_ = std::move(response);
  body_.clear();
}

void HTTPRedirect::appendBody(const char* data, std::size_t size) {
  if (body_.size() >= kMaxRedirectBody) return;
  // Takes only what still fits: with 1,048,000 bytes held and 1,000 arriving, 576 are kept and the
  // rest is dropped without an error.
  std::size_t n = std::min(size, kMaxRedirectBody - body_.size());
  body_.insert(body_.end(), data, data + n);
}

std::variant<URLRequest, std::int64_t> HTTPRedirect::propose(const URLRequest& current) {
  // Counted before the test, so the sixteenth call can still propose a request and the seventeenth
  // gets the error.
  if (++count_ > kMaxRedirects) return std::int64_t{kURLErrorHTTPTooManyRedirects};
  auto location = response_ ? response_->valueForHTTPHeaderField("Location") : std::nullopt;
  os::URLPtr target = location ? os::URL::parse(*location, current.URL()) : nullptr;
  if (!target) return std::int64_t{kURLErrorRedirectToNonExistentLocation};
  if (leavesSecureTransport(current.URL(), target))
    return std::int64_t{kURLErrorAppTransportSecurityRequiresSecureConnection};
  URLRequest proposed = current;
  proposed.setURL(target);
  int status = response_->statusCode();
  const std::string& method = current.HTTPMethod();
  bool toGet =
      (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
  if (toGet) {
    proposed.setHTTPMethod("GET");
    proposed.setHTTPBody(std::nullopt);
    proposed.setHTTPBodyStream(nullptr);
    proposed.setValue(std::nullopt, "Content-Type");
    proposed.setValue(std::nullopt, "Content-Length");
  }
  return proposed;
}

bool HTTPRedirect::leavesSecureTransport(const os::URLPtr& from, const os::URLPtr& to) {
  if (!from || os::lowercaseASCII(from->scheme()) != "https") return false;
  return !to || os::lowercaseASCII(to->scheme()) != "https";
}

os::Data HTTPRedirect::takeBody() {
  os::Data body;
  // The swap leaves body_ empty, so a second call gives empty data.
  body.swap(body_);
  return body;
}

}  // namespace os::net
