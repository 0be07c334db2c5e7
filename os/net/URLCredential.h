// os::net::URLCredential: an answer to an authentication challenge
// (NSURLCredential): a server trust, or a user name and password.
#pragma once

#include <memory>
#include <string>

#include "os/net/ServerTrust.h"

namespace os::net {

// A credential takes one of two shapes, each built by its own factory. The trust factory stores
// the trust and fixes the persistence at ForSession, while the user factory stores the name, the
// password and the persistence its caller chose, leaving the trust unset. There are no setters, so
// readers go by which parts are filled.
enum class URLCredentialPersistence { None = 0, ForSession = 1, Permanent = 2, Synchronizable = 3 };

class URLCredential {
 public:
  static std::shared_ptr<URLCredential> credentialForTrust(ServerTrustPtr trust) {
    auto c = std::make_shared<URLCredential>();
    c->trust_ = std::move(trust);
    c->persistence_ = URLCredentialPersistence::ForSession;
    return c;
  }
  static std::shared_ptr<URLCredential> credentialWithUser(std::string user, std::string password,
                                                           URLCredentialPersistence persistence) {
    auto c = std::make_shared<URLCredential>();
    c->user_ = std::move(user);
    c->password_ = std::move(password);
    // Set even for an empty password, so hasPassword() tells a credential with an empty password
    // from a trust credential, where password() is "" as well.
    c->hasPassword_ = true;
    c->persistence_ = persistence;
    return c;
  }

  const ServerTrustPtr& serverTrust() const { return trust_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  bool hasPassword() const { return hasPassword_; }
  URLCredentialPersistence persistence() const { return persistence_; }

 private:
  ServerTrustPtr trust_;
  std::string user_, password_;
  bool hasPassword_ = false;
  URLCredentialPersistence persistence_ = URLCredentialPersistence::None;
};

using URLCredentialPtr = std::shared_ptr<URLCredential>;

}  // namespace os::net
