// os::net::ServerTrust: the certificate chain a TLS server presented for a
// host (SecTrust's data). Evaluation lives in os/security; the default
// handling of a challenge verifies the chain against the system's
// certificate authorities and the host name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"

namespace os::net {

class ServerTrust : public os::Object {
 public:
  ServerTrust(std::string host, std::vector<os::Data> certificateChain)
      : host_(std::move(host)), chain_(std::move(certificateChain)) {}

  // The host name the connection was made to.
  const std::string& host() const { return host_; }
  // DER certificates, the server's own first, as presented.
  const std::vector<os::Data>& certificateChain() const { return chain_; }
  std::size_t certificateCount() const { return chain_.size(); }

  std::string className() const override { return "SecTrust"; }

 private:
  std::string host_;
  std::vector<os::Data> chain_;
};

using ServerTrustPtr = std::shared_ptr<ServerTrust>;

}  // namespace os::net
