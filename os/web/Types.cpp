/*
 * Builds origins in one normal form, so that the defaulted comparison treats equivalent addresses
 * as equal.
 */
#include "os/web/Types.h"

#include "os/base/Strings.h"

namespace os::web {

SecurityOrigin SecurityOrigin::of(const os::URLPtr& url) {
  if (!url) return {};
  SecurityOrigin origin{os::lowercaseASCII(url->scheme()), os::lowercaseASCII(url->host()),
                        url->port().value_or(0)};
  const bool defaultPort = (origin.protocol == "https" && origin.port == 443) ||
                           (origin.protocol == "http" && origin.port == 80);
  if (defaultPort) origin.port = 0;
  return origin;
}

}  // namespace os::web
