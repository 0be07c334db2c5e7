// os::security::Trust: evaluation of a certificate chain (SecTrust), over
// OpenSSL.
//
// A trust holds the certificates to evaluate (the leaf first, then any
// intermediates in any order), the policies (none means the basic X.509
// policy) and the anchors: the system's certificate authorities (the
// machine's CA store) by default; after setAnchorCertificates only the given
// certificates, unless setAnchorCertificatesOnly(false) adds the system's
// back. A custom anchor need not be a root: a chain that reaches it is
// trusted.
//
// Certificate dates are checked against the real wall clock (the same time
// TLS connections are verified at), or the date given to setVerifyDate. Keys
// and signatures are held to the security level TLS connections use (on
// Debian level 2: an RSA key under 2048 bits or a SHA-1 signature in the chain
// makes it untrusted, errSecNotTrusted), so a chain a connection would refuse
// is never trusted here.
//
// Results: a valid chain gives kSecTrustResultUnspecified; a chain that does
// not reach an anchor, a certificate out of its dates or a host name that does
// not match gives kSecTrustResultRecoverableTrustFailure. The legacy
// evaluate() answers errSecSuccess whenever the evaluation could run, whatever
// its result; evaluateWithError answers whether the chain is trusted.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Date.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/security/Certificate.h"
#include "os/security/Policy.h"
#include "os/security/SecBase.h"

namespace os::security {

enum TrustResultType : int {
  kSecTrustResultInvalid = 0,
  kSecTrustResultProceed = 1,
  kSecTrustResultDeny = 3,
  kSecTrustResultUnspecified = 4,
  kSecTrustResultRecoverableTrustFailure = 5,
  kSecTrustResultFatalTrustFailure = 6,
  kSecTrustResultOtherError = 7,
};

class Trust : public os::Object {
 public:
  // SecTrustCreateWithCertificates: errSecParam (and a null trust) without
  // certificates.
  static OSStatus createWithCertificates(std::vector<CertificatePtr> certificates,
                                         std::vector<PolicyPtr> policies,
                                         std::shared_ptr<Trust>* trust);
  // A trust for a chain of DER certificates (a server's presented chain) with
  // the SSL server policy for the host ("" for no host name check); null
  // when the chain is empty or a certificate is not DER.
  static std::shared_ptr<Trust> createForServer(const std::vector<os::Data>& chain,
                                                const std::string& hostname);

  OSStatus setPolicies(std::vector<PolicyPtr> policies);
  std::vector<PolicyPtr> copyPolicies() const;
  OSStatus setAnchorCertificates(std::vector<CertificatePtr> anchors);
  OSStatus setAnchorCertificatesOnly(bool anchorCertificatesOnly);
  OSStatus setVerifyDate(os::Date date);

  // SecTrustEvaluate: errSecSuccess when evaluated; *result gets the result.
  OSStatus evaluate(TrustResultType* result);
  // SecTrustEvaluateWithError: true when trusted; otherwise *error (domain
  // NSOSStatusErrorDomain; errSecNotTrusted, errSecHostNameMismatch,
  // errSecCertificateExpired or errSecCertificateNotValidYet) says why.
  bool evaluateWithError(ErrorPtr* error = nullptr);
  // The result of the last evaluation (kSecTrustResultInvalid before one).
  TrustResultType getTrustResult() const;

  // The chain: after an evaluation that built one, the evaluated chain from
  // the leaf to the anchor; otherwise the certificates given.
  std::size_t getCertificateCount() const;
  CertificatePtr getCertificateAtIndex(std::size_t index) const;
  std::vector<CertificatePtr> copyCertificateChain() const;
  // The leaf certificate's public key (DER SubjectPublicKeyInfo); nullopt
  // when there is no certificate.
  std::optional<os::Data> copyKey() const;

  std::string className() const override { return "SecTrust"; }

  explicit Trust(std::vector<CertificatePtr> certificates, std::vector<PolicyPtr> policies);

 private:
  mutable std::mutex mutex_;
  std::vector<CertificatePtr> certificates_;
  std::vector<PolicyPtr> policies_;
  std::vector<CertificatePtr> anchors_;
  bool customAnchors_ = false;
  bool anchorsOnly_ = true;
  std::optional<os::Date> verifyDate_;
  std::vector<CertificatePtr> chain_;
  TrustResultType result_ = kSecTrustResultInvalid;
  OSStatus failure_ = errSecSuccess;
  std::string failureDetail_;
};

using TrustPtr = std::shared_ptr<Trust>;

}  // namespace os::security
