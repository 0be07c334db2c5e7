/*
 * Decides whether a certificate chain leads to an anchor, by handing it to OpenSSL once per
 * policy. The setters only store inputs and put the result back to kSecTrustResultInvalid; the
 * work is done in evaluate, which calls verify for the policies in turn and keeps the built chain
 * or the first failure. evaluateWithError runs evaluate and turns the stored failure into an error
 * with a readable text, while the getters read the certificates given or the chain of the last
 * evaluation. State is guarded by one non-recursive mutex, so a method that holds it must not call
 * another that locks it.
 */
#include "os/security/Trust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "os/base/IPAddress.h"
#include "os/security/TrustedRoots.h"

namespace os::security {

namespace {

// The returned X509 belongs to the caller, who must release it with X509_free; it is null when the
// bytes do not decode.
X509* parse(const Certificate& certificate) {
  const os::Data& der = certificate.copyData();
  // d2i_X509 moves the pointer it is given past the bytes it reads, so it gets a local copy.
  const unsigned char* p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// Goes the other way from parse, by encoding to DER and building a Certificate from that. The X509
// is only read and stays with the caller.
CertificatePtr certificateOf(X509* x509) {
  // A null output pointer makes i2d_X509 allocate the buffer itself, which is why it must be
  // released with OPENSSL_free once its bytes are copied.
  unsigned char* der = nullptr;
  int length = i2d_X509(x509, &der);
  if (length <= 0) return nullptr;
  os::Data bytes(der, der + length);
  OPENSSL_free(der);
  return Certificate::createWithData(bytes);
}

// The security level a TLS connection of this process verifies its server's
// chain at (OpenSSL's default as the system configures it; level 2 on Debian:
// keys of at least 112 bits of security, so RSA of 2048 bits or more, and no
// SHA-1 signatures). A trust evaluation holds chains to the same floor.
int connectionSecurityLevel() {
  // Worked out once, on first use, and kept for the life of the process; the initialisation of a
  // local static is thread-safe.
  static const int level = [] {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return 2;
    int value = SSL_CTX_get_security_level(ctx);
    SSL_CTX_free(ctx);
    return value;
  }();
  return level;
}

// Folds OpenSSL's many verify errors into four statuses. Whatever is not about the host name or
// the dates, such as an unknown issuer, a weak key or a failed allocation in verify, ends as
// errSecNotTrusted.
OSStatus statusForVerifyError(int error) {
  switch (error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return errSecHostNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return errSecCertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return errSecCertificateNotValidYet;
    default:
      return errSecNotTrusted;
  }
}

// One verification of the chain under one policy. Answers the OpenSSL
// verify error (X509_V_OK when trusted) and fills the built chain.
struct Verification {
  // Starts as a failure, so an early exit from verify can't be taken for a trusted chain.
  int error = X509_V_ERR_UNSPECIFIED;
  std::vector<CertificatePtr> chain;
};

// Reads certificates.front() as the leaf, so the list must not be empty; the other certificates
// are only hints for building the chain and gain no trust from being there. A null policy checks
// the chain without purpose or host name.
Verification verify(const std::vector<CertificatePtr>& certificates,
                    const std::vector<CertificatePtr>& anchors, bool useSystemAnchors,
                    const std::optional<os::Date>& verifyDate, const Policy* policy) {
  Verification outcome;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  // Declared before the first goto, because C++ does not allow a jump past an initialised variable
  // into its scope.
  X509* leaf = nullptr;
  if (!store || !ctx || !untrusted) goto done;
  if (useSystemAnchors) {
    X509_STORE_set_default_paths(store);
    for (const os::Data& der : TrustedRoots::all()) {
      const unsigned char* p = der.data();
      if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()))) {
        // The store takes its own reference to the certificate, so the local one is freed straight
        // after.
        X509_STORE_add_cert(store, x);
        X509_free(x);
      }
    }
  }
  for (const auto& anchor : anchors) {
    X509* x = parse(*anchor);
    if (x) {
      X509_STORE_add_cert(store, x);
      X509_free(x);
    }
  }
  leaf = parse(*certificates.front());
  if (!leaf) goto done;
  for (std::size_t i = 1; i < certificates.size(); ++i) {
    X509* x = parse(*certificates[i]);
    // A successful push hands the certificate to the stack, which frees it at the end; only a
    // failed push leaves it to be freed here.
    if (x && !sk_X509_push(untrusted, x)) X509_free(x);
  }
  if (X509_STORE_CTX_init(ctx, store, leaf, untrusted) != 1) goto done;
  {
    // The parameters belong to ctx and are not freed here. The enclosing block ends the scope of
    // param before the done label, so the earlier jumps do not cross its initialisation.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set_auth_level(param, connectionSecurityLevel());
    // A custom anchor is trusted as it is, root or not.
    if (!anchors.empty()) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    if (verifyDate) {
      // Without a date OpenSSL uses the current time. The cast drops fractions of a second.
      X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(verifyDate->timeIntervalSince1970));
    }
    if (policy && policy->isSSL()) {
      X509_STORE_CTX_set_purpose(
          ctx, policy->isServer() ? X509_PURPOSE_SSL_SERVER : X509_PURPOSE_SSL_CLIENT);
      const std::string& host = policy->hostname();
      if (!host.empty()) {
        if (const auto address = os::literalIPAddress(host)) {
          X509_VERIFY_PARAM_set1_ip_asc(param, address->c_str());
        } else {
          // A wildcard must fill a whole label: "*.example.com" can match, "f*.example.com" can't.
          X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
          X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        }
      }
    }
  }
  outcome.error = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  if (outcome.error == X509_V_OK) {
    // get1 returns a stack with its own references, so both the stack and its certificates are
    // released below.
    if (STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(ctx)) {
      for (int i = 0; i < sk_X509_num(built); ++i) {
        if (auto c = certificateOf(sk_X509_value(built, i))) outcome.chain.push_back(c);
      }
      sk_X509_pop_free(built, X509_free);
    }
  }
done:
  // Reached on success and failure alike. The OpenSSL free functions accept null, so it does not
  // matter how far the set-up got.
  X509_free(leaf);
  sk_X509_pop_free(untrusted, X509_free);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return outcome;
}

}  // namespace

Trust::Trust(std::vector<CertificatePtr> certificates, std::vector<PolicyPtr> policies)
    : certificates_(std::move(certificates)), policies_(std::move(policies)) {}

OSStatus Trust::createWithCertificates(std::vector<CertificatePtr> certificates,
                                       std::vector<PolicyPtr> policies,
                                       std::shared_ptr<Trust>* trust) {
  if (trust) *trust = nullptr;
  // Nulls go before the empty check, so a list of nothing but nulls is refused with errSecParam
  // too.
  std::erase(certificates, nullptr);
  std::erase(policies, nullptr);
  if (certificates.empty() || !trust) return errSecParam;
  *trust = std::make_shared<Trust>(std::move(certificates), std::move(policies));
  return errSecSuccess;
}

std::shared_ptr<Trust> Trust::createForServer(const std::vector<os::Data>& chain,
                                              const std::string& hostname) {
  std::vector<CertificatePtr> certificates;
  for (const auto& der : chain) {
    auto certificate = Certificate::createWithData(der);
    // One undecodable certificate refuses the whole chain instead of being dropped.
    if (!certificate) return nullptr;
    certificates.push_back(std::move(certificate));
  }
  std::shared_ptr<Trust> trust;
  createWithCertificates(std::move(certificates), {Policy::createSSL(true, hostname)}, &trust);
  return trust;
}

OSStatus Trust::setPolicies(std::vector<PolicyPtr> policies) {
  std::erase(policies, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  policies_ = std::move(policies);
  result_ = kSecTrustResultInvalid;
  return errSecSuccess;
}

std::vector<PolicyPtr> Trust::copyPolicies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return policies_;
}

OSStatus Trust::setAnchorCertificates(std::vector<CertificatePtr> anchors) {
  std::erase(anchors, nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  anchors_ = std::move(anchors);
  // Set even for an empty list, which then leaves no anchors at all. anchorsOnly_ goes back to
  // true here, so setAnchorCertificatesOnly(false) has to come after this call to have effect.
  customAnchors_ = true;
  anchorsOnly_ = true;
  result_ = kSecTrustResultInvalid;
  return errSecSuccess;
}

OSStatus Trust::setAnchorCertificatesOnly(bool anchorCertificatesOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  anchorsOnly_ = anchorCertificatesOnly;
  result_ = kSecTrustResultInvalid;
  return errSecSuccess;
}

OSStatus Trust::setVerifyDate(os::Date date) {
  std::lock_guard<std::mutex> lock(mutex_);
  verifyDate_ = date;
  result_ = kSecTrustResultInvalid;
  return errSecSuccess;
}

OSStatus Trust::evaluate(TrustResultType* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // anchorsOnly_ starts as true but counts only once custom anchors were set: with customAnchors_
  // false the system's anchors are used whatever its value.
  const bool useSystemAnchors = !customAnchors_ || !anchorsOnly_;
  std::vector<const Policy*> policies;
  for (const auto& policy : policies_) policies.push_back(policy.get());
  if (policies.empty()) policies.push_back(nullptr);  // the basic X.509 policy

  failure_ = errSecSuccess;
  chain_.clear();
  // The chain must pass under all the policies. The first failure ends the loop and drops a chain
  // built for an earlier policy; on success the chain of the last policy stays.
  for (const Policy* policy : policies) {
    Verification outcome = verify(certificates_, anchors_, useSystemAnchors, verifyDate_, policy);
    if (outcome.error != X509_V_OK) {
      failure_ = statusForVerifyError(outcome.error);
      failureDetail_ = X509_verify_cert_error_string(outcome.error);
      chain_.clear();
      break;
    }
    chain_ = std::move(outcome.chain);
  }
  result_ = failure_ == errSecSuccess ? kSecTrustResultUnspecified
                                      : kSecTrustResultRecoverableTrustFailure;
  if (result) *result = result_;
  return errSecSuccess;
}

bool Trust::evaluateWithError(ErrorPtr* error) {
  TrustResultType result = kSecTrustResultInvalid;
  // evaluate takes and releases the mutex itself, so the lock below may only be taken after it
  // returns.
  evaluate(&result);
  if (error) *error = nullptr;
  if (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed) return true;
  if (error) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string subject = certificates_.front()->copySubjectSummary();
    std::string text;
    switch (failure_) {
      case errSecHostNameMismatch:
        text = "“" + subject + "” certificate name does not match input";
        break;
      case errSecCertificateExpired:
        text = "“" + subject + "” certificate is expired";
        break;
      case errSecCertificateNotValidYet:
        text = "“" + subject + "” certificate is not yet valid";
        break;
      default:
        text = "“" + subject + "” certificate is not trusted";
        break;
    }
    *error = os::Error::make(
        os::kOSStatusErrorDomain, failure_,
        Value::dict({{os::kLocalizedDescriptionKey, Value(text)},
                     {os::kLocalizedFailureReasonErrorKey, Value(failureDetail_)}}));
  }
  return false;
}

TrustResultType Trust::getTrustResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

std::size_t Trust::getCertificateCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With a leaf and an intermediate given, this is 2 before an evaluation and 3 after one that
  // reached the root.
  return chain_.empty() ? certificates_.size() : chain_.size();
}

CertificatePtr Trust::getCertificateAtIndex(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& list = chain_.empty() ? certificates_ : chain_;
  return index < list.size() ? list[index] : nullptr;
}

std::vector<CertificatePtr> Trust::copyCertificateChain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chain_.empty() ? certificates_ : chain_;
}

std::optional<os::Data> Trust::copyKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads the certificates given, not the built chain, so no evaluation is needed first. An empty
  // key also gives nullopt.
  if (certificates_.empty() || certificates_.front()->copyKey().empty()) return std::nullopt;
  return certificates_.front()->copyKey();
}

}  // namespace os::security
