/*
 * Parses DER bytes with OpenSSL and copies out what a Certificate keeps: subject texts and the
 * encoded public key. The X509 structure is freed before the object is built, so no OpenSSL handle
 * outlives createWithData.
 */
#include "os/security/Certificate.h"

#include <openssl/x509.h>

#include <cstdio>

namespace os::security {

namespace {

// Finds the first entry of this kind, since -1 starts the search before index 0. Gives nullopt
// when there is none or its text cannot be converted to UTF-8.
std::optional<std::string> nameEntry(X509_NAME* name, int nid) {
  int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::nullopt;
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

std::shared_ptr<Certificate> Certificate::createWithData(const os::Data& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x509) return nullptr;
  // d2i_X509 moves p past the bytes it consumed. With an 800-byte certificate in 801 bytes of
  // input, p stops one short of the end and the input is refused.
  if (p != der.data() + der.size()) {
    X509_free(x509);
    return nullptr;
  }
  // The name belongs to x509: it must not be freed here, nor used after X509_free.
  X509_NAME* subject = X509_get_subject_name(x509);
  std::optional<std::string> commonName = nameEntry(subject, NID_commonName);
  std::string summary;
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    if (auto entry = nameEntry(subject, nid)) {
      summary = *entry;
      break;
    }
  }
  os::Data key;
  unsigned char* keyBytes = nullptr;
  // A null keyBytes makes OpenSSL allocate the buffer, which is why it is released with
  // OPENSSL_free after copying.
  int keyLength = i2d_PUBKEY(X509_get0_pubkey(x509), &keyBytes);
  if (keyLength > 0) {
    key.assign(keyBytes, keyBytes + keyLength);
    OPENSSL_free(keyBytes);
  }
  X509_free(x509);
  return std::make_shared<Certificate>(der, std::move(summary), std::move(commonName),
                                       std::move(key));
}

std::string Certificate::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("<cert(") + address + ") s: " + summary_ + ">";
}

}  // namespace os::security
