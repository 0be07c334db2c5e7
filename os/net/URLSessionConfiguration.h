// os::net::URLSessionConfiguration: the settings a session is made with
// (NSURLSessionConfiguration). A value: the session keeps its own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"
#include "os/net/HTTPCookieStorage.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/URLCache.h"
#include "os/net/URLRequest.h"

namespace os::net {

struct URLSessionConfiguration {
  // Shared cookie store and URL cache (the shared cache as it is when the
  // session loads), keep-alive connections, six per host.
  static URLSessionConfiguration defaultSessionConfiguration();
  // A cookie store and a URL cache of its own, in memory only.
  static URLSessionConfiguration ephemeralSessionConfiguration();

  // Archiving (the configuration's secure coding): the settings as a
  // dictionary the keyed archiver writes, and back. The cookie store and the
  // URL cache are not archived: a configuration read back has the default
  // configuration's shared ones, or fresh ones in memory when ephemeral.
  // fromArchiveValue answers nullopt for anything that is not such a
  // dictionary; missing keys keep the default configuration's values.
  os::Value archiveValue() const;
  static std::optional<URLSessionConfiguration> fromArchiveValue(const os::Value& value);

  std::string identifier;
  // Seconds without progress before a request (that sets none) fails with −1001.
  double timeoutIntervalForRequest = 60;
  // Seconds a whole load may take, from resume to the end of the body (the
  // time a task is suspended does not count); over it the task fails with
  // −1001 however steadily bytes arrive.
  double timeoutIntervalForResource = 7 * 24 * 3600.0;
  // The most bytes a response body may have, counted after content decoding
  // (gzip, deflate); over it the task is cancelled and fails with −1103
  // (kURLErrorDataLengthExceedsMaximum). 0: no limit. A request may set a
  // smaller one of its own (URLRequest::setMaximumResponseBodyLength).
  std::int64_t maximumResponseBodyLength = 0;
  // Headers added to every request that does not set them itself.
  HTTPHeaderFields HTTPAdditionalHeaders;
  URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  // nullptr: no cache. usesSharedURLCache: the process's shared cache of the
  // moment (replaced by setSharedURLCache), whatever URLCache holds.
  std::shared_ptr<os::net::URLCache> URLCache;
  bool usesSharedURLCache = false;
  // nullptr: no cookies.
  std::shared_ptr<os::net::HTTPCookieStorage> HTTPCookieStorage;
  os::net::HTTPCookieAcceptPolicy HTTPCookieAcceptPolicy =
      os::net::HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain;
  bool HTTPShouldSetCookies = true;
  long HTTPMaximumConnectionsPerHost = 6;
  bool allowsCellularAccess = true;
  bool isEphemeral = false;
};

}  // namespace os::net
