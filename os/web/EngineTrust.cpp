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

// Per origin (originKey), the chain it presented when the engine was told
// to allow it, and the origin itself.
struct Presented {
  EngineTrust::Origin origin;
  std::vector<os::Data> chain;
};
using PresentedChains = std::map<std::string, Presented>;

PresentedChains& presented() {
  static os::NoDestructor<PresentedChains> all;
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

std::string EngineTrust::originKey(const std::string& host, int port) {
  return hostKey(host) + ":" + std::to_string(port);
}

bool EngineTrust::recordAllowed(const std::string& host, int port,
                                const std::vector<os::Data>& chain) {
  OS_DCHECK_ON_MAIN();
  if (chain.empty()) return false;
  presented()[originKey(host, port)] = Presented{Origin{hostKey(host), port}, chain};
  auto& chains = allowances()[hostKey(host)];
  const bool known = std::any_of(chains.begin(), chains.end(), [&](const auto& allowed) {
    return allowed.front() == chain.front();
  });
  if (known) return false;
  chains.push_back(chain);
  return true;
}

bool EngineTrust::refusesOrigin(const std::string& host, int port) {
  OS_DCHECK_ON_MAIN();
  auto it = presented().find(originKey(host, port));
  return it != presented().end() && judge(it->second.chain, it->second.origin.host) != 0;
}

std::vector<EngineTrust::Origin> EngineTrust::refusedOrigins() {
  OS_DCHECK_ON_MAIN();
  std::vector<Origin> refused;
  for (const auto& [key, seen] : presented()) {
    if (judge(seen.chain, seen.origin.host) != 0) refused.push_back(seen.origin);
  }
  return refused;
}

}  // namespace os::web
