// os::net::URLProtectionSpace: what a challenge is about (NSURLProtectionSpace).
#pragma once

#include <memory>
#include <string>

#include "os/net/ServerTrust.h"

namespace os::net {

// Describes the place and the method an authentication challenge concerns, as a value fixed at
// construction and read through accessors. The method is a plain string, meant to be one of the
// names below, and a receiver compares it to decide which kind of credential to answer with. The
// server trust accompanies only one of these methods.
inline constexpr const char* kURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kURLAuthenticationMethodHTTPBasic =
    "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* kURLAuthenticationMethodServerTrust =
    "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* kURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";

class URLProtectionSpace {
 public:
  // The trust defaults to null, so spaces for the other methods can leave it out; the constructor
  // doesn't check that method and trust agree.
  URLProtectionSpace(std::string host, int port, std::string protocol, std::string realm,
                     std::string authenticationMethod, ServerTrustPtr serverTrust = nullptr)
      : host_(std::move(host)),
        port_(port),
        protocol_(std::move(protocol)),
        realm_(std::move(realm)),
        method_(std::move(authenticationMethod)),
        trust_(std::move(serverTrust)) {}

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& protocol() const { return protocol_; }  // "https"
  const std::string& realm() const { return realm_; }        // "" when none
  const std::string& authenticationMethod() const { return method_; }
  // Only for the server-trust method.
  const ServerTrustPtr& serverTrust() const { return trust_; }
  // Decided by the protocol string alone, with exact letter case: "https" gives true, "http" and
  // "HTTPS" give false.
  bool receivesCredentialSecurely() const { return protocol_ == "https"; }

 private:
  std::string host_;
  int port_;
  std::string protocol_, realm_, method_;
  ServerTrustPtr trust_;
};

}  // namespace os::net
