// Internal: the redirects of one load. A head is a redirect when its status
// is 301, 302, 303, 307 or 308 and it names a Location. The request it
// proposes goes on as the platform's does: a POST answered 301 or 302, and
// anything but HEAD answered 303, becomes a GET without a body; more than
// sixteen redirects end the load with −1007. A redirect never leaves https:
// from an https request to any other scheme the load ends with −1022, whether
// the server's Location or the client's answer names it. The redirect's own
// body is kept (up to 1 MB) for when the client takes the redirect as the
// final answer. A request sent at most once never gets here: its redirect is
// its final answer (Loader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "os/base/Data.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLRequest.h"

namespace os::net {

class HTTPRedirect {
 public:
  static bool isRedirect(int status, const HTTPHeaderFields& fields);

  // A redirect head arrived: its body follows.
  void begin(HTTPURLResponsePtr response);
  void appendBody(const char* data, std::size_t size);

  // Counts the redirect and answers the request it proposes after current,
  // or the URL error code that ends the load (−1007 too many, −1010 no usable
  // Location, −1022 a Location that leaves https).
  std::variant<URLRequest, std::int64_t> propose(const URLRequest& current);
  // Whether going from one address to the next leaves https (an https
  // address followed by one of any other scheme, or by none).
  static bool leavesSecureTransport(const os::URLPtr& from, const os::URLPtr& to);

  const HTTPURLResponsePtr& response() const { return response_; }
  // The redirect's body, handed over once.
  os::Data takeBody();

 private:
  HTTPURLResponsePtr response_;
  os::Data body_;
  int count_ = 0;
};

}  // namespace os::net
