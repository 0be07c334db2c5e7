/*
 * Builds the default and the ephemeral session settings and converts settings to and from a
 * dictionary value. Live cache and cookie objects aren't archived; the isEphemeral flag is, and
 * reading starts from the matching factory method, which supplies them again. Archived values then
 * replace the factory's settings where they pass their checks.
 */
#include "os/net/URLSessionConfiguration.h"

#include <algorithm>

namespace os::net {

URLSessionConfiguration URLSessionConfiguration::defaultSessionConfiguration() {
  URLSessionConfiguration c;
  // Only the flag is set, and the session looks up the shared cache when it is needed.
  c.usesSharedURLCache = true;
  c.HTTPCookieStorage = os::net::HTTPCookieStorage::sharedHTTPCookieStorage();
  return c;
}

// Each call makes a new cache and cookie store, so two ephemeral configurations share neither.
URLSessionConfiguration URLSessionConfiguration::ephemeralSessionConfiguration() {
  URLSessionConfiguration c;
  c.isEphemeral = true;
  c.URLCache = os::net::URLCache::make(4 * 1024 * 1024, 0, "");
  c.HTTPCookieStorage = os::net::HTTPCookieStorage::makeInMemory();
  return c;
}

namespace {

// The archive's marker key: a dictionary without it is not a configuration.
constexpr const char* kArchiveKind = "URLSessionConfiguration";

}  // namespace

// Enums are written as integers, so renumbering one changes the meaning of existing archives.
os::Value URLSessionConfiguration::archiveValue() const {
  return os::Value::dict({
      {"kind", os::Value(kArchiveKind)},
      {"identifier", os::Value(identifier)},
      {"timeoutIntervalForRequest", os::Value(timeoutIntervalForRequest)},
      {"timeoutIntervalForResource", os::Value(timeoutIntervalForResource)},
      {"maximumResponseBodyLength", os::Value(maximumResponseBodyLength)},
      {"HTTPAdditionalHeaders", HTTPAdditionalHeaders.toValue()},
      {"requestCachePolicy", os::Value(static_cast<std::int64_t>(requestCachePolicy))},
      {"HTTPCookieAcceptPolicy", os::Value(static_cast<std::int64_t>(HTTPCookieAcceptPolicy))},
      {"HTTPShouldSetCookies", os::Value(HTTPShouldSetCookies)},
      {"HTTPMaximumConnectionsPerHost",
       os::Value(static_cast<std::int64_t>(HTTPMaximumConnectionsPerHost))},
      {"allowsCellularAccess", os::Value(allowsCellularAccess)},
      {"isEphemeral", os::Value(isEphemeral)},
  });
}

std::optional<URLSessionConfiguration> URLSessionConfiguration::fromArchiveValue(
    const os::Value& value) {
  if (!value.isDict() || value["kind"].str() != kArchiveKind) return std::nullopt;
  bool ephemeral = value["isEphemeral"].boolValue();
  URLSessionConfiguration c =
      ephemeral ? ephemeralSessionConfiguration() : defaultSessionConfiguration();
  // The fallback also fixes the result type. A missing or non-numeric entry keeps the factory's
  // value.
  auto number = [&value](const char* key, auto fallback) {
    os::Value v = value[key];
    return v.isNumber() ? static_cast<decltype(fallback)>(v.doubleValue()) : fallback;
  };
  // Avoids the trip through double, which can't hold every integer above 2^53.
  auto integer = [&value](const char* key, std::int64_t fallback) {
    os::Value v = value[key];
    return v.isNumber() ? v.integerValue() : fallback;
  };
  c.identifier = value["identifier"].str();
  c.timeoutIntervalForRequest = number("timeoutIntervalForRequest", c.timeoutIntervalForRequest);
  c.timeoutIntervalForResource = number("timeoutIntervalForResource", c.timeoutIntervalForResource);
  c.maximumResponseBodyLength = integer("maximumResponseBodyLength", c.maximumResponseBodyLength);
  c.HTTPAdditionalHeaders = HTTPHeaderFields::fromValue(value["HTTPAdditionalHeaders"]);
  std::int64_t policy = integer("requestCachePolicy", 0);
  // A stored 7 is out of range and leaves the factory's policy in place.
  if (policy >= 0 && policy <= 5) c.requestCachePolicy = static_cast<URLRequestCachePolicy>(policy);
  // A missing entry becomes -1, which fails the range test and keeps the factory's value.
  std::int64_t accept = integer("HTTPCookieAcceptPolicy", -1);
  if (accept >= 0 && accept <= 2)
    c.HTTPCookieAcceptPolicy = static_cast<os::net::HTTPCookieAcceptPolicy>(accept);
  if (value["HTTPShouldSetCookies"].isBool())
    c.HTTPShouldSetCookies = value["HTTPShouldSetCookies"].asBool();
  // At least one connection is kept: 0 or -3 becomes 1, and a missing entry gives 6.
  c.HTTPMaximumConnectionsPerHost =
      static_cast<long>(std::max<std::int64_t>(1, integer("HTTPMaximumConnectionsPerHost", 6)));
  if (value["allowsCellularAccess"].isBool())
    c.allowsCellularAccess = value["allowsCellularAccess"].asBool();
  return c;
}

}  // namespace os::net
