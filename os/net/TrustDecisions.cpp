/*
 * Looks up and records trust answers in an ordered map under one mutex, so that a host and port
 * can be matched by key prefix.
 */
#include "os/net/TrustDecisions.h"

namespace os::net {

std::optional<TrustDecisions::Decision> TrustDecisions::find(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = decisions_.find(key);
  if (it == decisions_.end()) return std::nullopt;
  return it->second;
}

void TrustDecisions::record(const std::string& key, Decision decision) {
  std::lock_guard<std::mutex> lock(mutex_);
  decisions_[key] = decision;
}

bool TrustDecisions::hasAcceptance(const std::string& hostPort) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The newline ends the port, so "h:44" does not match keys of "h:443".
  std::string prefix = hostPort + "\n";
  for (auto it = decisions_.lower_bound(prefix);
       it != decisions_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (it->second == Decision::Accept) return true;
  }
  return false;
}

}  // namespace os::net
