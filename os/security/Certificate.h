// os::security::Certificate: an X.509 certificate from its DER bytes
// (SecCertificate).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"

namespace os::security {

class Certificate : public os::Object {
 public:
  // A certificate from DER bytes; null when they are not one DER X.509
  // certificate (trailing bytes included).
  static std::shared_ptr<Certificate> createWithData(const os::Data& der);

  // The DER bytes (SecCertificateCopyData).
  const os::Data& copyData() const { return der_; }
  // A human-readable summary of the subject: its common name, else its
  // organizational unit, organization or e-mail address, else "".
  const std::string& copySubjectSummary() const { return summary_; }
  // The subject's common name; nullopt when it has none.
  const std::optional<std::string>& copyCommonName() const { return commonName_; }
  // The public key as DER SubjectPublicKeyInfo: equal keys give equal bytes,
  // which is what pinning compares.
  const os::Data& copyKey() const { return publicKey_; }

  std::string className() const override { return "SecCertificate"; }
  std::string description() const override;

  // Certificates are equal when their DER bytes are.
  bool operator==(const Certificate& other) const { return der_ == other.der_; }

  Certificate(os::Data der, std::string summary, std::optional<std::string> commonName,
              os::Data publicKey)
      : der_(std::move(der)),
        summary_(std::move(summary)),
        commonName_(std::move(commonName)),
        publicKey_(std::move(publicKey)) {}

 private:
  os::Data der_;
  std::string summary_;
  std::optional<std::string> commonName_;
  os::Data publicKey_;
};

using CertificatePtr = std::shared_ptr<Certificate>;

}  // namespace os::security
