/*
 * Decides whether a server's certificate chain is accepted, by platform evaluation alone or with
 * pins on top. Setting the pins derives their public keys at once, so evaluation compares against
 * ready sets. evaluateServerTrust first sets the policy on the trust, then asks the platform, and
 * in the pinning modes makes the pins anchors, evaluates again and searches the resulting chain.
 * That order matters, since each evaluation judges the policies and anchors the trust holds at
 * that moment. Copying and unarchiving go back through setPinnedCertificates, which keeps
 * certificates and keys in step.
 */
#include "platform/net/SDPSecurityPolicy.h"

#include "os/base/Log.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/security/Certificate.h"
#include "os/security/Policy.h"

namespace {

using os::security::Trust;
using os::security::TrustPtr;

// Proceed means the user or an administrator explicitly trusts the chain, Unspecified that it
// verifies with no such setting; both count as valid. A call that fails counts as invalid,
// whatever result holds.
bool serverTrustIsValid(const TrustPtr& trust) {
  os::security::TrustResultType result = os::security::kSecTrustResultInvalid;
  if (trust->evaluate(&result) != os::security::errSecSuccess) return false;
  return result == os::security::kSecTrustResultProceed ||
         result == os::security::kSecTrustResultUnspecified;
}

// The public key of one certificate, as a trust of it alone with the basic
// X.509 policy sees it; nullopt when a step fails.
std::optional<os::Data> publicKeyForCertificate(const os::security::CertificatePtr& certificate) {
  // Lets callers pass the outcome of createWithData directly, including null for data that does
  // not parse.
  if (!certificate) return std::nullopt;
  TrustPtr trust;
  if (Trust::createWithCertificates({certificate}, {os::security::Policy::createBasicX509()},
                                    &trust) != os::security::errSecSuccess)
    return std::nullopt;
  os::security::TrustResultType result;
  // Only the call's status is checked, not its verdict: the key is wanted even from a certificate
  // the platform does not trust, such as a self-signed pin.
  if (trust->evaluate(&result) != os::security::errSecSuccess) return std::nullopt;
  return trust->copyKey();
}

}  // namespace

// A missing bundle gives an empty set and an unreadable file is skipped. The bytes are not parsed
// here, and identical files collapse into one entry.
SDPDataSet SDPSecurityPolicy::certificatesInBundle(const std::string& bundlePath) {
  SDPDataSet certificates;
  auto bundle = os::foundation::Bundle::bundleWithPath(bundlePath);
  if (!bundle) return certificates;
  for (const auto& path : bundle->pathsForResourcesOfType("cer", ".")) {
    if (auto data = os::foundation::FileManager::dataWithContentsOfFile(path))
      certificates.insert(std::move(*data));
  }
  return certificates;
}

const SDPDataSet& SDPSecurityPolicy::defaultPinnedCertificates() {
  // Initialized on the first call and kept for the life of the process, so certificates added to
  // the bundle folder later are not picked up.
  static const SDPDataSet certificates =
      certificatesInBundle(os::foundation::Bundle::mainBundle()->bundlePath());
  return certificates;
}

// Leaves the pins unset (nullopt) and does not read the bundle.
std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::defaultPolicy() {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = SDPSSLPinningModeNone;
  return policy;
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::policyWithPinningMode(
    std::uint64_t pinningMode) {
  return policyWithPinningMode(pinningMode, defaultPinnedCertificates());
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::policyWithPinningMode(
    std::uint64_t pinningMode, std::optional<SDPDataSet> pinnedCertificates) {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = pinningMode;
  policy->setPinnedCertificates(std::move(pinnedCertificates));
  return policy;
}

// Replaces both sets together. A certificate without a readable key stays in pinned_ but adds
// nothing to pinnedKeys_, and two certificates with one key share an entry, so the key set can be
// the smaller one.
void SDPSecurityPolicy::setPinnedCertificates(std::optional<SDPDataSet> certificates) {
  pinned_ = std::move(certificates);
  if (!pinned_) {
    pinnedKeys_.reset();
    return;
  }
  SDPDataSet keys;
  for (const auto& der : *pinned_) {
    if (auto key = publicKeyForCertificate(os::security::Certificate::createWithData(der)))
      keys.insert(std::move(*key));
  }
  pinnedKeys_ = std::move(keys);
}

// Builds a new trust from the presented chain; the overload called below gives it its policies.
bool SDPSecurityPolicy::evaluateServerTrust(const os::net::ServerTrustPtr& serverTrust,
                                            const std::optional<std::string>& domain) const {
  if (!serverTrust) return false;
  TrustPtr trust = Trust::createForServer(serverTrust->certificateChain(), "");
  if (!trust) return false;
  return evaluateServerTrust(trust, domain);
}

// Changes the trust it is given: the policies are replaced, and in the pinning modes the anchors
// too, so a caller that evaluates the same object again sees those settings.
bool SDPSecurityPolicy::evaluateServerTrust(const TrustPtr& serverTrust,
                                            const std::optional<std::string>& domain) const {
  if (!serverTrust) return false;
  bool hasPins = pinned_ && !pinned_->empty();
  if (domain && allowInvalidCertificates && validatesDomainName &&
      (SSLPinningMode == SDPSSLPinningModeNone || !hasPins)) {
    os::log(
        "In order to validate a domain name for self signed certificates, you MUST use "
        "pinning.");
    return false;
  }
  if (validatesDomainName) {
    // The first argument selects the policy for judging a server's certificate; the host name is
    // checked as part of each later evaluation.
    serverTrust->setPolicies({os::security::Policy::createSSL(true, domain.value_or(""))});
  } else {
    serverTrust->setPolicies({os::security::Policy::createBasicX509()});
  }
  if (SSLPinningMode == SDPSSLPinningModeNone)
    return allowInvalidCertificates || serverTrustIsValid(serverTrust);
  // Runs before the pins become anchors, so a chain that ends at a pinned but uninstalled root
  // fails here unless allowInvalidCertificates is set. The flag waives this first verdict only;
  // both pinning modes evaluate again.
  if (!serverTrustIsValid(serverTrust) && !allowInvalidCertificates) return false;

  switch (SSLPinningMode) {
    case SDPSSLPinningModeCertificate: {
      // Setting anchors makes the platform trust these alone, so an installed authority that is
      // not pinned no longer helps the chain.
      serverTrust->setAnchorCertificates(pinnedCertificateObjects());
      if (!serverTrustIsValid(serverTrust)) return false;
      std::vector<os::security::CertificatePtr> chain = serverTrust->copyCertificateChain();
      // Starts at the root end, where a pinned authority is found first; a pinned leaf is reached
      // last. One match of the full DER bytes is enough.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (pinned_ && pinned_->count((*it)->copyData())) return true;
      }
      return false;
    }
    case SDPSSLPinningModePublicKey: {
      if (!pinnedKeys_ || pinnedKeys_->empty()) return false;
      // Only a chain that verifies (for the host, under the policy set
      // above) up to a pinned certificate or a trusted authority counts, and
      // only the keys of that verified chain are compared: a copy of a
      // pinned certificate presented beside a leaf it never issued is not
      // part of it.
      serverTrust->setAnchorCertificates(pinnedCertificateObjects());
      // Undoes the restriction that setting anchors brings, so installed authorities count again
      // beside the pins.
      serverTrust->setAnchorCertificatesOnly(false);
      if (!serverTrustIsValid(serverTrust)) return false;
      std::size_t trusted = 0;
      for (const auto& certificate : serverTrust->copyCertificateChain()) {
        if (auto key = publicKeyForCertificate(certificate); key && pinnedKeys_->count(*key))
          ++trusted;
      }
      return trusted > 0;
    }
    // The mode is a plain number that the factories and the archive do not check; an unknown one
    // such as 3 is refused.
    default:
      return false;
  }
}

std::vector<os::security::CertificatePtr> SDPSecurityPolicy::pinnedCertificateObjects() const {
  std::vector<os::security::CertificatePtr> certificates;
  if (!pinned_) return certificates;
  for (const auto& der : *pinned_) {
    if (auto certificate = os::security::Certificate::createWithData(der))
      certificates.push_back(std::move(certificate));
  }
  return certificates;
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::copy() const {
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = SSLPinningMode;
  policy->allowInvalidCertificates = allowInvalidCertificates;
  policy->validatesDomainName = validatesDomainName;
  // Derives the keys anew from the certificates; nullopt stays nullopt.
  policy->setPinnedCertificates(pinned_);
  return policy;
}

os::Value SDPSecurityPolicy::archiveValue() const {
  std::vector<std::pair<std::string, os::Value>> fields = {
      {"SSLPinningMode", os::Value(SSLPinningMode)},
      {"allowInvalidCertificates", os::Value(allowInvalidCertificates)},
      {"validatesDomainName", os::Value(validatesDomainName)},
  };
  // The field is left out for nullopt but written for an empty set, so the two stay distinct after
  // unarchiving. The keys are not archived, as they can be derived.
  if (pinned_) {
    std::vector<os::Value> items(pinned_->begin(), pinned_->end());
    fields.emplace_back("pinnedCertificates", os::Value::set(std::move(items)));
  }
  return os::Value::dict(std::move(fields));
}

std::shared_ptr<SDPSecurityPolicy> SDPSecurityPolicy::fromArchiveValue(const os::Value& archive) {
  if (!archive.isDict()) return nullptr;
  auto policy = std::make_shared<SDPSecurityPolicy>();
  policy->SSLPinningMode = archive["SSLPinningMode"].unsignedValue();
  policy->allowInvalidCertificates = archive["allowInvalidCertificates"].boolValue();
  policy->validatesDomainName = archive["validatesDomainName"].boolValue();
  os::Value pinned = archive["pinnedCertificates"];
  // An array is taken as well as a set, with duplicates merged. With any other value, a missing
  // field included, the pins stay unset.
  if (pinned.isSet() || pinned.isArray()) {
    SDPDataSet certificates;
    for (const auto& item : pinned.items()) certificates.insert(item.data());
    policy->setPinnedCertificates(std::move(certificates));
  }
  return policy;
}
