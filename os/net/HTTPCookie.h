// os::net::HTTPCookie: one cookie (NSHTTPCookie), made from properties or
// parsed from Set-Cookie response headers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Date.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/net/HTTPHeaderFields.h"

namespace os::net {

// Property keys (NSHTTPCookieName ...).
inline constexpr const char* kHTTPCookieName = "Name";
inline constexpr const char* kHTTPCookieValue = "Value";
inline constexpr const char* kHTTPCookieOriginURL = "OriginURL";
inline constexpr const char* kHTTPCookieVersion = "Version";
inline constexpr const char* kHTTPCookieDomain = "Domain";
inline constexpr const char* kHTTPCookiePath = "Path";
inline constexpr const char* kHTTPCookieSecure = "Secure";
inline constexpr const char* kHTTPCookieExpires = "Expires";
inline constexpr const char* kHTTPCookieDiscard = "Discard";
inline constexpr const char* kHTTPCookieMaximumAge = "Max-Age";
inline constexpr const char* kHTTPCookieHTTPOnly = "HttpOnly";

class HTTPCookie;
using HTTPCookiePtr = std::shared_ptr<HTTPCookie>;

class HTTPCookie : public os::Object {
 public:
  // From a properties dictionary: Name and Value are required, and Domain or
  // OriginURL (whose host becomes the domain); Path defaults to "/". Expires
  // is a date (or a text in the cookie date form), Max-Age seconds from now.
  // nullptr when a required property is missing.
  static HTTPCookiePtr cookieWithProperties(const os::Value& properties);
  // The cookies of the Set-Cookie fields of a response to the URL, read as
  // RFC 6265 (5.2, 5.3) says: of several Domain or Path attributes the last
  // one counts; an empty Domain attribute is ignored; a Path that is empty or
  // does not start with "/" means the default path (the request path up to
  // its last "/"). A cookie whose Domain does not cover the URL's host is
  // dropped, and so is one whose Domain is a public suffix ("org", "co.uk",
  // after the public suffix list), unless it is the host itself, which makes
  // the cookie the host's alone.
  static std::vector<HTTPCookiePtr> cookiesWithResponseHeaderFields(const HTTPHeaderFields& headers,
                                                                    const os::URLPtr& url);
  // One cookie per Set-Cookie header line.
  static std::vector<HTTPCookiePtr> cookiesWithSetCookieLines(const std::vector<std::string>& lines,
                                                              const os::URLPtr& url);
  // {"Cookie": "a=1; b=2"} (empty when there are no cookies).
  static HTTPHeaderFields requestHeaderFieldsWithCookies(const std::vector<HTTPCookiePtr>& cookies);

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  // The host for a host-only cookie, or ".example.com" for a domain cookie.
  const std::string& domain() const { return domain_; }
  const std::string& path() const { return path_; }
  const std::optional<os::Date>& expiresDate() const { return expires_; }
  bool isSessionOnly() const { return !expires_.has_value(); }
  bool isSecure() const { return secure_; }
  bool isHTTPOnly() const { return httpOnly_; }
  unsigned version() const { return version_; }
  // The properties dictionary (round-trips through cookieWithProperties).
  os::Value properties() const;

  // Whether the cookie goes with a request to the URL (domain, path, secure).
  bool matchesURL(const os::URL& url) const;
  bool isExpired(os::Date now) const { return expires_ && !(now < *expires_); }
  // Same name, domain and path.
  bool sameIdentity(const HTTPCookie& other) const;

  std::string className() const override { return "NSHTTPCookie"; }
  std::string description() const override;

 private:
  std::string name_, value_, domain_, path_ = "/";
  std::optional<os::Date> expires_;
  bool secure_ = false, httpOnly_ = false;
  unsigned version_ = 0;
};

// Parses an HTTP date (RFC 1123, RFC 850 or asctime form); nullopt when it
// does not read.
std::optional<os::Date> parseHTTPDate(std::string_view text);

}  // namespace os::net
