/*
 * Tests Trust against a small certificate hierarchy generated afresh for each test: a root, an
 * intermediate under it and a server leaf under that. issue makes the certificates, serverTrust
 * presents some of them as a server would, and the tests then choose anchors, policies or a date
 * and check the verdict, the error code and the chain. Most trust comes from custom anchors, but
 * one test adds the root to TrustedRoots, which outlives a single Trust and must be emptied again,
 * and another reads the machine's own CA bundle.
 */
#include "os/security/Trust.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "os/security/TrustedRoots.h"

namespace os::security {
namespace {

// A generated key and certificate for the tests (EC P-256 and SHA-256 unless
// an RSA key size or another digest is given).
struct Issued {
  // The shared pointers carry OpenSSL's free functions as deleters, so an Issued can be copied and
  // returned without freeing its key or certificate twice.
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> cert;
  os::Data der;
};

// Seconds since the Unix epoch. Tests that set no date evaluate at the current time, so that must
// lie between these two for the default certificates to be valid.
constexpr long kYear2020 = 1577836800;  // 2020-01-01
constexpr long kYear2040 = 2208988800;  // 2040-01-01

// Returns void because the ASSERT macros need that; a failed assertion leaves only this helper,
// not the test that called it.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extension code which certificates are issuer and subject, for values
  // that are derived from them.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  // -1 appends at the end. The certificate stores a copy, so the extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// With a null issuer the certificate is self-signed: it names itself as issuer and is signed with
// its own key. rsaBits of 0 selects an EC P-256 key, another value an RSA key of that size. The
// digest is the one used for this certificate's signature, not for those it signs later.
Issued issue(const std::string& commonName, const Issued* issuer, bool isCA,
             const std::string& subjectAltNames = "", long notBefore = kYear2020,
             long notAfter = kYear2040, std::size_t rsaBits = 0,
             const EVP_MD* digest = EVP_sha256()) {
  static long serial = 1;
  Issued out;
  out.key.reset(rsaBits ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", rsaBits)
                        : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                EVP_PKEY_free);
  out.cert.reset(X509_new(), X509_free);
  X509* x = out.cert.get();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(x, 2);
  // The static counter gives certificates of the same issuer different serial numbers, as X.509
  // requires.
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  ASN1_TIME_set(X509_getm_notBefore(x), notBefore);
  ASN1_TIME_set(X509_getm_notAfter(x), notAfter);
  X509_set_pubkey(x, out.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Game Host Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuerCert));
  // An intermediate needs CA:TRUE and keyCertSign to be accepted as a signer. The leaf's
  // serverAuth matches the server purpose that verify sets for an SSL server policy.
  if (isCA) {
    addExtension(x, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(x, issuerCert, NID_basic_constraints, "CA:FALSE");
    addExtension(x, issuerCert, NID_ext_key_usage, "serverAuth");
  }
  if (!subjectAltNames.empty()) {
    addExtension(x, issuerCert, NID_subject_alt_name, subjectAltNames.c_str());
  }
  // Signing comes last, since the signature covers the names, dates, key and extensions set above;
  // a later change would invalidate it.
  X509_sign(x, issuer ? issuer->key.get() : out.key.get(), digest);
  unsigned char* der = nullptr;
  int length = i2d_X509(x, &der);
  out.der.assign(der, der + length);
  OPENSSL_free(der);
  return out;
}

CertificatePtr certificate(const Issued& issued) {
  auto c = Certificate::createWithData(issued.der);
  EXPECT_NE(c, nullptr);
  return c;
}

class TrustTest : public ::testing::Test {
 protected:
  TrustTest()
      : root_(issue("Test Root CA", nullptr, true)),
        intermediate_(issue("Test Intermediate CA", &root_, true)),
        leaf_(issue("game.example.com", &intermediate_, false,
                    "DNS:game.example.com,DNS:*.cdn.example.com,IP:127.0.0.1")) {}

  // The order of the list is the order presented, so the leaf must come first. The trust starts
  // with no custom anchors, and with the SSL server policy for the host.
  TrustPtr serverTrust(const std::string& host, std::vector<const Issued*> chain) {
    std::vector<os::Data> ders;
    for (const Issued* i : chain) ders.push_back(i->der);
    return Trust::createForServer(ders, host);
  }

  // Members are initialised in this order, and the constructor signs each certificate with the one
  // before it, so root_ must stay ahead of intermediate_ and intermediate_ ahead of leaf_.
  Issued root_, intermediate_, leaf_;
};

TEST_F(TrustTest, CustomAnchorsWithHostNames) {
  struct Case {
    const char* host;
    bool trusted;
    OSStatus failure;
  };
  const Case cases[] = {
      {"game.example.com", true, errSecSuccess},
      {"GAME.example.com", true, errSecSuccess},
      {"img.cdn.example.com", true, errSecSuccess},
      {"127.0.0.1", true, errSecSuccess},
      {"", true, errSecSuccess},  // no host name: chain only
      {"evil.example.net", false, errSecHostNameMismatch},
      {"a.b.cdn.example.com", false, errSecHostNameMismatch},
      {"127.0.0.2", false, errSecHostNameMismatch},
  };
  for (const Case& c : cases) {
    auto trust = serverTrust(c.host, {&leaf_, &intermediate_});
    ASSERT_NE(trust, nullptr);
    trust->setAnchorCertificates({certificate(root_)});
    ErrorPtr error;
    EXPECT_EQ(trust->evaluateWithError(&error), c.trusted) << c.host;
    if (c.trusted) {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(trust->getTrustResult(), kSecTrustResultUnspecified);
      // The evaluated chain runs from the leaf to the anchor.
      ASSERT_EQ(trust->getCertificateCount(), 3u) << c.host;
      // Only two certificates were presented; the third, at index 2, is the root that OpenSSL
      // added from the anchors.
      EXPECT_EQ(trust->getCertificateAtIndex(0)->copyData(), leaf_.der);
      EXPECT_EQ(trust->getCertificateAtIndex(2)->copyData(), root_.der);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain(), os::kOSStatusErrorDomain);
      EXPECT_EQ(error->code(), c.failure) << c.host;
      EXPECT_EQ(trust->getTrustResult(), kSecTrustResultRecoverableTrustFailure);
    }
  }
}

TEST_F(TrustTest, UntrustedChains) {
  // Nobody vouches for this root: not in the system store, not an anchor.
  auto trust = serverTrust("game.example.com", {&leaf_, &intermediate_});
  ErrorPtr error;
  // No anchors were set, so this runs against the system's. The chain is sound but ends at an
  // unknown root, which falls to the default status, errSecNotTrusted.
  EXPECT_FALSE(trust->evaluateWithError(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), errSecNotTrusted);
  EXPECT_NE(error->localizedDescription().find("game.example.com"), std::string::npos);

  // Another root as the only anchor.
  Issued otherRoot = issue("Other Root", nullptr, true);
  // The same Trust is used again: setting anchors resets the result, and the next call evaluates
  // afresh.
  trust->setAnchorCertificates({certificate(otherRoot)});
  EXPECT_FALSE(trust->evaluateWithError());

  // The intermediate missing from the presented chain.
  auto partial = serverTrust("game.example.com", {&leaf_});
  // The root is trusted, but nothing links the leaf to it, as the leaf names the intermediate as
  // its issuer.
  partial->setAnchorCertificates({certificate(root_)});
  EXPECT_FALSE(partial->evaluateWithError());

  // A custom anchor need not be a root: pinning the intermediate is enough.
  auto pinned = serverTrust("game.example.com", {&leaf_, &intermediate_});
  // This passes because verify allows partial chains once custom anchors are set; otherwise
  // OpenSSL would go on looking for a self-signed root.
  pinned->setAnchorCertificates({certificate(intermediate_)});
  EXPECT_TRUE(pinned->evaluateWithError());

  // The legacy call reports "evaluated" even for an untrusted chain.
  TrustResultType result = kSecTrustResultInvalid;
  // trust still has the other root as its only anchor, so the verdict stays a failure while the
  // call itself succeeds.
  EXPECT_EQ(trust->evaluate(&result), errSecSuccess);
  EXPECT_EQ(result, kSecTrustResultRecoverableTrustFailure);
}

// Chains are held to the floor TLS connections keep (OpenSSL's security
// level 2 on this system): a weak key or a SHA-1 signature anywhere below the
// anchor makes an otherwise good chain untrusted.
TEST_F(TrustTest, WeakKeysAndDigestsAreNotTrusted) {
  const std::string names = "DNS:game.example.com";
  // Level 2 asks for 112 bits of security. RSA of 512 and 1024 bits falls short, 2048 bits just
  // reaches it, and P-256 gives about 128. Host name, dates and issuer are the same for these
  // leaves, so only key or digest can decide the outcome.
  const Issued rsa512 =
      issue("game.example.com", &intermediate_, false, names, kYear2020, kYear2040, 512);
  const Issued rsa1024 =
      issue("game.example.com", &intermediate_, false, names, kYear2020, kYear2040, 1024);
  const Issued rsa512Sha1 = issue("game.example.com", &intermediate_, false, names, kYear2020,
                                  kYear2040, 512, EVP_sha1());
  const Issued sha1 =
      issue("game.example.com", &intermediate_, false, names, kYear2020, kYear2040, 0, EVP_sha1());
  const Issued rsa2048 =
      issue("game.example.com", &intermediate_, false, names, kYear2020, kYear2040, 2048);
  const Issued sha1Intermediate =
      issue("SHA-1 Intermediate CA", &root_, true, "", kYear2020, kYear2040, 0, EVP_sha1());
  // This leaf has a P-256 key and a SHA-256 signature, so the SHA-1 signature on its intermediate
  // is the only reason for the chain to fail.
  const Issued underSha1Intermediate = issue("game.example.com", &sha1Intermediate, false, names);
  struct Case {
    const char* name;
    // Points at certificates owned by the test or its fixture, which live longer than the table.
    std::vector<const Issued*> chain;
    bool trusted;
  };
  const Case cases[] = {
      {"RSA-512 key", {&rsa512, &intermediate_}, false},
      {"RSA-1024 key", {&rsa1024, &intermediate_}, false},
      {"RSA-512 key signed with SHA-1", {&rsa512Sha1, &intermediate_}, false},
      {"leaf signed with SHA-1", {&sha1, &intermediate_}, false},
      {"intermediate signed with SHA-1", {&underSha1Intermediate, &sha1Intermediate}, false},
      {"RSA-2048 key, SHA-256", {&rsa2048, &intermediate_}, true},
      {"EC P-256 key, SHA-256", {&leaf_, &intermediate_}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto trust = serverTrust("game.example.com", c.chain);
    ASSERT_NE(trust, nullptr);
    trust->setAnchorCertificates({certificate(root_)});
    ErrorPtr error;
    EXPECT_EQ(trust->evaluateWithError(&error), c.trusted);
    if (!c.trusted) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), errSecNotTrusted);
    }
    // The same with the authority installed on the device instead of pinned.
    TrustedRoots::add(root_.der);
    auto system = serverTrust("game.example.com", c.chain);
    // An EXPECT and not an ASSERT, so that a failure still reaches removeAll; a root left behind
    // would be an anchor for later evaluations that use the system's.
    EXPECT_EQ(system->evaluateWithError(), c.trusted);
    TrustedRoots::removeAll();
  }
}

TEST_F(TrustTest, SelfSignedLeafPinnedAsAnchor) {
  // The certificate is its own issuer but is marked CA:FALSE; as an anchor it is trusted directly,
  // without signing anything else.
  Issued selfSigned = issue("localhost", nullptr, false, "DNS:localhost,IP:127.0.0.1");
  auto trust = serverTrust("127.0.0.1", {&selfSigned});
  EXPECT_FALSE(trust->evaluateWithError());
  trust->setAnchorCertificates({certificate(selfSigned)});
  EXPECT_TRUE(trust->evaluateWithError());
  // With the system's anchors added back it is still trusted.
  trust->setAnchorCertificatesOnly(false);
  EXPECT_TRUE(trust->evaluateWithError());
}

TEST_F(TrustTest, DatesAreChecked) {
  // Valid for 86400 seconds, that is, only through the first day of 2020. Its issuers stay valid,
  // so the leaf alone causes the expiry error.
  Issued expired = issue("old.example.com", &intermediate_, false, "DNS:old.example.com", kYear2020,
                         kYear2020 + 86400);
  auto trust = serverTrust("old.example.com", {&expired, &intermediate_});
  trust->setAnchorCertificates({certificate(root_)});
  ErrorPtr error;
  EXPECT_FALSE(trust->evaluateWithError(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), errSecCertificateExpired);
  // Evaluated at a date within its life it is fine.
  trust->setVerifyDate(os::Date{static_cast<double>(kYear2020 + 3600)});
  EXPECT_TRUE(trust->evaluateWithError());
  // An hour before the start of 2020. The intermediate and root begin at that same moment, so the
  // whole chain is not yet valid.
  trust->setVerifyDate(os::Date{static_cast<double>(kYear2020 - 3600)});
  EXPECT_FALSE(trust->evaluateWithError(&error));
  EXPECT_EQ(error->code(), errSecCertificateNotValidYet);
}

TEST_F(TrustTest, BasicPolicyIgnoresHostAndPurpose) {
  auto trust = serverTrust("", {&leaf_, &intermediate_});
  // Replaces the SSL policy from createForServer, so verify sets neither a purpose nor a host
  // name.
  trust->setPolicies({Policy::createBasicX509()});
  trust->setAnchorCertificates({certificate(root_)});
  EXPECT_TRUE(trust->evaluateWithError());
  // No policy at all means the basic one.
  std::shared_ptr<Trust> bare;
  ASSERT_EQ(
      Trust::createWithCertificates({certificate(leaf_), certificate(intermediate_)}, {}, &bare),
      errSecSuccess);
  // The empty policy list makes evaluate run verify once with a null policy.
  bare->setAnchorCertificates({certificate(root_)});
  EXPECT_TRUE(bare->evaluateWithError());
  // A one-certificate trust can be evaluated (untrusted) and gives its key:
  // how pinning derives the keys of certificates.
  std::shared_ptr<Trust> single;
  ASSERT_EQ(
      Trust::createWithCertificates({certificate(leaf_)}, {Policy::createBasicX509()}, &single),
      errSecSuccess);
  TrustResultType result;
  // The leaf's issuer is absent, so the chain can't be trusted, yet the call reports success.
  // copyKey works all the same because it reads the certificate given and not an evaluated chain.
  EXPECT_EQ(single->evaluate(&result), errSecSuccess);
  ASSERT_TRUE(single->copyKey().has_value());
  EXPECT_EQ(*single->copyKey(), certificate(leaf_)->copyKey());
}

TEST_F(TrustTest, SystemAnchorsAreUsedUnlessCustomOnesReplaceThem) {
  // A certificate authority of the machine's store, evaluated by itself.
  FILE* bundle = std::fopen("/etc/ssl/certs/ca-certificates.crt", "r");
  // A machine without this bundle skips the test instead of failing it.
  if (!bundle) GTEST_SKIP() << "no system certificate store";
  os::Data der;
  // Reads on until PEM_read_X509 returns null at the end of the bundle, though only the first
  // current certificate is kept; the others are just freed.
  while (X509* x = PEM_read_X509(bundle, nullptr, nullptr, nullptr)) {
    // X509_cmp_current_time is negative for a time in the past and positive for one in the future.
    // It gives 0 on an error, which counts as not current here.
    bool current = X509_cmp_current_time(X509_get0_notBefore(x)) < 0 &&
                   X509_cmp_current_time(X509_get0_notAfter(x)) > 0;
    if (current && der.empty()) {
      unsigned char* bytes = nullptr;
      int length = i2d_X509(x, &bytes);
      der.assign(bytes, bytes + length);
      OPENSSL_free(bytes);
    }
    X509_free(x);
  }
  std::fclose(bundle);
  ASSERT_FALSE(der.empty());

  std::shared_ptr<Trust> trust;
  ASSERT_EQ(Trust::createWithCertificates({Certificate::createWithData(der)},
                                          {Policy::createBasicX509()}, &trust),
            errSecSuccess);
  // The authority is both the certificate evaluated and an anchor in the system store, so the
  // chain needs no other certificate.
  EXPECT_TRUE(trust->evaluateWithError());
  // Custom anchors only: the system's authority no longer counts.
  trust->setAnchorCertificates({certificate(root_)});
  EXPECT_FALSE(trust->evaluateWithError());
  // Both.
  trust->setAnchorCertificatesOnly(false);
  // The test root stays an anchor; the system's are loaded beside it, and the authority is found
  // among those again.
  EXPECT_TRUE(trust->evaluateWithError());
}

TEST_F(TrustTest, CertificatesAndKeys) {
  auto leaf = certificate(leaf_);
  EXPECT_EQ(leaf->copySubjectSummary(), "game.example.com");
  EXPECT_EQ(leaf->copyCommonName(), std::optional<std::string>("game.example.com"));
  EXPECT_EQ(leaf->copyData(), leaf_.der);
  // The key is the DER SubjectPublicKeyInfo of the certificate's key.
  unsigned char* spki = nullptr;
  // Encodes the generated key directly with OpenSSL, so the expected bytes do not come from the
  // Certificate class under test.
  int length = i2d_PUBKEY(leaf_.key.get(), &spki);
  EXPECT_EQ(leaf->copyKey(), os::Data(spki, spki + length));
  OPENSSL_free(spki);
  // Another certificate with another key gives other bytes.
  EXPECT_NE(certificate(root_)->copyKey(), leaf->copyKey());

  EXPECT_EQ(Certificate::createWithData({}), nullptr);
  EXPECT_EQ(Certificate::createWithData(os::dataFromString("not a certificate")), nullptr);
  os::Data trailing = leaf_.der;
  // A decoder that reads from the front would accept the valid part and ignore the extra byte;
  // createWithData must refuse the data as a whole.
  trailing.push_back(0);
  EXPECT_EQ(Certificate::createWithData(trailing), nullptr);
  EXPECT_EQ(Trust::createForServer({os::dataFromString("junk")}, "x"), nullptr);
  // An empty chain passes the decoding loop untouched and is turned down by
  // createWithCertificates, which leaves the trust null.
  EXPECT_EQ(Trust::createForServer({}, "x"), nullptr);
  std::shared_ptr<Trust> none;
  EXPECT_EQ(Trust::createWithCertificates({}, {}, &none), errSecParam);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace os::security
