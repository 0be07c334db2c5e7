#include "os/web/EngineTrust.h"

#include <algorithm>
#include <map>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLError.h"
#include "os/security/SecBase.h"
#include "os/security/Trust.h"

namespace os::web {

namespace {

// Host names compare without case (the engine keys its allowances so too).
std::string hostKey(const std::string& host) { return os::lowercaseASCII(host); }

// The engine's allowances: per host, the chains whose server certificate it
// was told to accept (one entry per server certificate).
using Allowances = std::map<std::string, std::vector<std::vector<os::Data>>>;

Allowances& allowances() {
  static os::NoDestructor<Allowances> all;
  return *all;
}

// The error os/net gives for a chain its trust refused.
std::int64_t urlErrorForTrust(const os::ErrorPtr& trustError) {
  if (trustError) {
    if (trustError->code() == os::security::errSecCertificateExpired) {
      return os::net::kURLErrorServerCertificateHasBadDate;
    }
    if (trustError->code() == os::security::errSecCertificateNotValidYet) {
      return os::net::kURLErrorServerCertificateNotYetValid;
    }
  }
  return os::net::kURLErrorServerCertificateUntrusted;
}

}  // namespace

std::int64_t EngineTrust::judge(const std::vector<os::Data>& chain, const std::string& host) {
  auto trust = os::security::Trust::createForServer(chain, host);
  os::ErrorPtr trustError;
  if (trust && trust->evaluateWithError(&trustError)) return 0;
  return urlErrorForTrust(trustError);
}

bool EngineTrust::recordAllowed(const std::string& host, const std::vector<os::Data>& chain) {
  OS_DCHECK_ON_MAIN();
  if (chain.empty()) return false;
  auto& chains = allowances()[hostKey(host)];
  const bool known = std::any_of(chains.begin(), chains.end(), [&](const auto& allowed) {
    return allowed.front() == chain.front();
  });
  if (known) return false;
  chains.push_back(chain);
  return true;
}

bool EngineTrust::allowsWhatTrustRefuses(const std::string& host) {
  OS_DCHECK_ON_MAIN();
  auto it = allowances().find(hostKey(host));
  if (it == allowances().end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const auto& chain) { return judge(chain, host) != 0; });
}

}  // namespace os::web
