// SDPSecurityPolicy: whether a server's TLS trust is accepted for a host:
// the platform's trust evaluation with an SSL policy for the host (mode 0,
// the default), or pinned certificates (mode 2) or their public keys
// (mode 1). Both pinning modes judge only a chain that verifies: mode 2 up
// to a pinned certificate alone; mode 1 up to a pinned certificate or a
// trusted authority, then a key of that verified chain must be pinned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/net/ServerTrust.h"
#include "os/security/Trust.h"

// Byte order of DER data (a set of certificates or keys).
struct SDPDataLess {
  bool operator()(const os::Data& a, const os::Data& b) const {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return a[i] < b[i];
    }
    return a.size() < b.size();
  }
};
using SDPDataSet = std::set<os::Data, SDPDataLess>;

enum SDPSSLPinningMode : std::uint64_t {
  SDPSSLPinningModeNone = 0,
  SDPSSLPinningModePublicKey = 1,
  SDPSSLPinningModeCertificate = 2,
};

class SDPSecurityPolicy : public os::Object {
 public:
  // Every "*.cer" file (DER) in the bundle folder.
  static SDPDataSet certificatesInBundle(const std::string& bundlePath);
  // certificatesInBundle of the main bundle, read once.
  static const SDPDataSet& defaultPinnedCertificates();
  static std::shared_ptr<SDPSecurityPolicy> defaultPolicy();
  static std::shared_ptr<SDPSecurityPolicy> policyWithPinningMode(std::uint64_t pinningMode);
  static std::shared_ptr<SDPSecurityPolicy> policyWithPinningMode(
      std::uint64_t pinningMode, std::optional<SDPDataSet> pinnedCertificates);

  bool allowInvalidCertificates = false;
  bool validatesDomainName = true;
  std::uint64_t SSLPinningMode = SDPSSLPinningModeNone;

  const std::optional<SDPDataSet>& pinnedCertificates() const { return pinned_; }
  // Stores the certificates and derives their public keys (nullopt for both
  // with nullopt).
  void setPinnedCertificates(std::optional<SDPDataSet> certificates);
  const std::optional<SDPDataSet>& pinnedPublicKeys() const { return pinnedKeys_; }

  // Whether the trust is accepted for the domain (nullopt: no host name).
  bool evaluateServerTrust(const os::security::TrustPtr& serverTrust,
                           const std::optional<std::string>& domain) const;
  // The same for a challenge's trust (its presented chain).
  bool evaluateServerTrust(const os::net::ServerTrustPtr& serverTrust,
                           const std::optional<std::string>& domain) const;

  std::shared_ptr<SDPSecurityPolicy> copy() const;
  // "SSLPinningMode", "allowInvalidCertificates", "validatesDomainName",
  // "pinnedCertificates".
  os::Value archiveValue() const;
  static std::shared_ptr<SDPSecurityPolicy> fromArchiveValue(const os::Value& archive);

  std::string className() const override { return "SDPSecurityPolicy"; }

 private:
  // The pinned certificates that parse, as trust anchors.
  std::vector<os::security::CertificatePtr> pinnedCertificateObjects() const;

  std::optional<SDPDataSet> pinned_;
  std::optional<SDPDataSet> pinnedKeys_;
};

using SDPSecurityPolicyPtr = std::shared_ptr<SDPSecurityPolicy>;
