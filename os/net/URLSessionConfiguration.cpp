#include "os/net/URLSessionConfiguration.h"

namespace os::net {

URLSessionConfiguration URLSessionConfiguration::defaultSessionConfiguration() {
  URLSessionConfiguration c;
  c.usesSharedURLCache = true;
  c.HTTPCookieStorage = os::net::HTTPCookieStorage::sharedHTTPCookieStorage();
  return c;
}

URLSessionConfiguration URLSessionConfiguration::ephemeralSessionConfiguration() {
  URLSessionConfiguration c;
  c.isEphemeral = true;
  c.URLCache = os::net::URLCache::make(4 * 1024 * 1024, 0, "");
  c.HTTPCookieStorage = os::net::HTTPCookieStorage::makeInMemory();
  return c;
}

}  // namespace os::net
