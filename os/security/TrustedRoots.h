// os::security::TrustedRoots: certificate authorities trusted beside the
// machine's CA store, process-wide (what installing a profile with a root
// certificate does on a phone). Trust evaluation against the system's
// anchors and os/net's TLS checks both honour them; a trust with anchors of
// its own only (setAnchorCertificates) does not. Tests install their test
// authority here and remove it when done. Any thread.
#pragma once

#include <vector>

#include "os/base/Data.h"

namespace os::security {

class TrustedRoots {
 public:
  // Adds a DER certificate; false (nothing added) when the bytes are not one
  // certificate. Adding one twice keeps one.
  static bool add(const os::Data& der);
  static void remove(const os::Data& der);
  static void removeAll();
  // The installed roots (DER), in the order added.
  static std::vector<os::Data> all();
};

}  // namespace os::security
