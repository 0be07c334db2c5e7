// Internal: the answers a delegate gave to server-trust challenges, per host,
// port and presented server certificate (one store per session, one per
// connection). Any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace os::net {

class TrustDecisions {
 public:
  enum class Decision { Accept, Default };
  // key: "host:port\n" followed by the server certificate's DER bytes.
  std::optional<Decision> find(const std::string& key) const;
  void record(const std::string& key, Decision decision);
  // Whether a chain was accepted against the default rules for "host:port".
  bool hasAcceptance(const std::string& hostPort) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Decision> decisions_;
};

}  // namespace os::net
