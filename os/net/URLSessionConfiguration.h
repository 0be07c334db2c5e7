// os::net::URLSessionConfiguration: the settings a session is made with
// (NSURLSessionConfiguration). A value: the session keeps its own copy.
#pragma once

#include <memory>
#include <string>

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

  std::string identifier;
  // Seconds without progress before a request (that sets none) fails with −1001.
  double timeoutIntervalForRequest = 60;
  // Seconds a whole load may take.
  double timeoutIntervalForResource = 7 * 24 * 3600.0;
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
