/*
 * Keeps a list of origins built from addresses, and lets a sub-frame through only when its own
 * origin equals an entry, logging refusals on request.
 */
#include "os/web/FrameGate.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"

namespace os::web {

bool FrameGate::trustOrigin(const std::string& address) {
  OS_DCHECK_ON_MAIN();
  const SecurityOrigin origin = SecurityOrigin::of(os::URL::parse(address));
  // An about:blank address stops here, so the list never holds an origin without scheme or host.
  if (origin.protocol.empty() || origin.host.empty()) return false;
  if (std::find(trusted_.begin(), trusted_.end(), origin) == trusted_.end()) {
    trusted_.push_back(origin);
  }
  return true;
}

bool FrameGate::hears(const FrameInfo& frame) const {
  OS_DCHECK_ON_MAIN();
  // Decided before the origin is looked at, so a main frame with an empty origin still passes.
  if (frame.mainFrame) return true;
  const SecurityOrigin& origin = frame.securityOrigin;
  if (origin.protocol.empty() || origin.host.empty()) return false;
  // Whole origins are compared: trusting a host on port 443 leaves its port 8443 unheard.
  return std::find(trusted_.begin(), trusted_.end(), origin) != trusted_.end();
}

bool FrameGate::admits(const FrameInfo& frame, const std::string& what) const {
  if (hears(frame)) return true;
  const SecurityOrigin& origin = frame.securityOrigin;
  if (origin.protocol.empty()) {
    os::log("web view: %@ of a sub-frame of no origin ignored", what);
  } else {
    os::log("web view: %@ of a sub-frame (%@://%@:%d) ignored", what, origin.protocol, origin.host,
            origin.port);
  }
  return false;
}

}  // namespace os::web
