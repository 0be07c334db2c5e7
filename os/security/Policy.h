// os::security::Policy: what a trust evaluation checks (SecPolicy): the basic
// X.509 policy (a chain to an anchor, every certificate within its dates), or
// the SSL policy, which adds the TLS server (or client) purpose and, when a
// host name is given, that the leaf certificate is for that host (names in
// the subject alternative names, or the common name without them; IP
// addresses against IP entries).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"

namespace os::security {

class Policy : public os::Object {
 public:
  static std::shared_ptr<Policy> createBasicX509();
  // SecPolicyCreateSSL: server true for a server's certificate; a host name
  // (nullopt or "" for none) to match.
  static std::shared_ptr<Policy> createSSL(bool server, std::optional<std::string> hostname);

  bool isSSL() const { return ssl_; }
  bool isServer() const { return server_; }
  // The host name to match; "" for none.
  const std::string& hostname() const { return hostname_; }

  std::string className() const override { return "SecPolicy"; }

  Policy(bool ssl, bool server, std::string hostname)
      : ssl_(ssl), server_(server), hostname_(std::move(hostname)) {}

 private:
  bool ssl_;
  bool server_;
  std::string hostname_;
};

using PolicyPtr = std::shared_ptr<Policy>;

}  // namespace os::security
