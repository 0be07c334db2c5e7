// Server trust of the connection operation: the three modes as one table of
// presented chains and pinned files, and real TLS loads against loopback
// servers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/foundation/TestSupport.h"
#include "os/net/URLError.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"
#include "paysdk/net/APURLConnectionOperation.h"
#include "paysdk/net/NetTestSupport_test.h"

namespace {

using Disposition = os::net::URLSessionAuthChallengeDisposition;
using Mode = APURLConnectionOperation::SSLPinningMode;
using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Two loopback TLS servers stand behind every test: one presents a certificate issued by an
// authority, the other a self-signed one. The tests reach the operation's trust decision in two
// ways. `answer` hands it a challenge built by hand, so chain and host can be chosen freely, and a
// real load lets the handshake raise the challenge.
class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpServer::Options options;
    options.tls = true;
    server_ = std::make_unique<HttpServer>(options);
    // The flag is set only after the first server has been built, so that one keeps an
    // authority-issued certificate.
    options.selfSigned = true;
    selfSigned_ = std::make_unique<HttpServer>(options);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(selfSigned_->start());
    for (HttpServer* s : {server_.get(), selfSigned_.get()}) {
      s->on("GET", "/pay", [](const HttpRequestRecord&) { return HttpResponse::text("paid"); });
    }
    // Pinned material belongs to the class, not to one operation, so it would pass from test to
    // test. It is dropped here and again in TearDown.
    APURLConnectionOperation::resetPinnedMaterialForTesting();
  }
  void TearDown() override { APURLConnectionOperation::resetPinnedMaterialForTesting(); }

  // The bundle's ".cer" files: exactly these.
  void pin(const std::vector<os::Data>& certificates) {
    // The whole directory goes first because the file names start again at pin0.cer. After a call
    // with two certificates, a call with one would otherwise leave the old pin1.cer pinned.
    std::filesystem::remove_all(env_.bundle());
    std::filesystem::create_directories(env_.bundle());
    int n = 0;
    for (const os::Data& der : certificates)
      env_.write("Bundle/pin" + std::to_string(n++) + ".cer", der);
    // A file with another extension must not count as a pin. The empty list and the count of 2 at
    // the end of the table test depend on this.
    env_.write("Bundle/readme.txt", std::string("not a certificate"));
    // The reset comes after the writing, so that the next look at the pinned material finds the
    // new files.
    APURLConnectionOperation::resetPinnedMaterialForTesting();
  }

  // The answer the operation gives to a server-trust challenge.
  std::optional<Disposition> answer(APURLConnectionOperation& op, std::vector<os::Data> chain,
                                    const std::string& host) {
    // The same trust object goes into the protection space and into the check below: an accepting
    // answer must carry exactly this trust in its credential.
    auto trust = std::make_shared<os::net::ServerTrust>(host, std::move(chain));
    os::net::URLProtectionSpace space(host, 443, "https", "",
                                      os::net::kURLAuthenticationMethodServerTrust, trust);
    // Stays empty when the operation gives no answer. The block writes to this local by reference,
    // so the operation has to answer before the call below returns.
    std::optional<Disposition> given;
    auto sender = std::make_shared<os::net::URLAuthenticationChallengeBlockSender>(
        [&](Disposition d, os::net::URLCredentialPtr credential) {
          given = d;
          if (d == Disposition::UseCredential) {
            EXPECT_EQ(credential->serverTrust(), trust);
          }
        });
    auto challenge = std::make_shared<os::net::URLAuthenticationChallenge>(
        space, nullptr, 0, nullptr, nullptr, sender);
    op.connection_willSendRequestForAuthenticationChallenge(nullptr, challenge);
    return given;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<HttpServer> selfSigned_;
};

TEST_F(TrustTest, EveryModeAnswersTheChallengeAsItsRulesSay) {
  const os::Data leaf = server_->serverCertificateDER();
  const os::Data authority = server_->authorityCertificateDER();
  const os::Data stranger = selfSigned_->serverCertificateDER();
  const std::vector<os::Data> issued{leaf, authority};
  // A stranger's certificate presented beside a copy of the pinned authority
  // that never issued it.
  const std::vector<os::Data> forged{stranger, authority};
  // The digit that starts each name goes with the mode: 0 for None, 1 for PublicKey, 2 for
  // Certificate.
  struct Case {
    const char* name;
    Mode mode;
    // Whether the authority is among the trusted roots while the case runs, independent of what is
    // pinned.
    bool installAuthority;
    bool allowInvalid;
    // The certificates written to the bundle, which may differ from the chain the server presents.
    std::vector<os::Data> pinned;
    std::vector<os::Data> chain;
    std::string host;
    Disposition expected;
  };
  const Disposition use = Disposition::UseCredential;
  const Disposition cancel = Disposition::CancelAuthenticationChallenge;
  // The pinning modes need a match of their own. "2: other pinned" is cancelled although the
  // authority is installed, and "2: no .cer, allowed" although invalid certificates are allowed. A
  // match also suffices without an installed root, as "2: leaf pinned" shows, but the host must
  // still fit. In the forged chains the pinned authority is present and still does not help,
  // because it did not issue the first certificate.
  const std::vector<Case> cases = {
      {"0: authority not installed", Mode::None, false, false, {}, issued, "127.0.0.1", cancel},
      {"0: authority installed", Mode::None, true, false, {}, issued, "127.0.0.1", use},
      {"0: installed, other host", Mode::None, true, false, {}, issued, "example.com", cancel},
      {"0: self-signed", Mode::None, true, false, {}, {stranger}, "127.0.0.1", cancel},
      {"0: self-signed allowed", Mode::None, false, true, {}, {stranger}, "127.0.0.1", use},
      {"0: forged chain", Mode::None, true, false, {}, forged, "127.0.0.1", cancel},
      {"2: no .cer", Mode::Certificate, true, false, {}, issued, "127.0.0.1", cancel},
      {"2: no .cer, allowed", Mode::Certificate, true, true, {}, issued, "127.0.0.1", cancel},
      {"2: leaf pinned", Mode::Certificate, false, false, {leaf}, issued, "127.0.0.1", use},
      {"2: authority pinned",
       Mode::Certificate,
       false,
       false,
       {authority},
       issued,
       "127.0.0.1",
       use},
      {"2: self-signed pinned",
       Mode::Certificate,
       false,
       false,
       {stranger},
       {stranger},
       "127.0.0.1",
       use},
      {"2: other pinned", Mode::Certificate, true, false, {stranger}, issued, "127.0.0.1", cancel},
      {"2: forged chain",
       Mode::Certificate,
       false,
       false,
       {authority},
       forged,
       "127.0.0.1",
       cancel},
      {"2: leaf pinned, other host",
       Mode::Certificate,
       false,
       false,
       {leaf},
       issued,
       "example.com",
       cancel},
      {"1: authority's key", Mode::PublicKey, false, false, {authority}, issued, "127.0.0.1", use},
      {"1: leaf's key", Mode::PublicKey, false, false, {leaf}, issued, "127.0.0.1", use},
      {"1: other key", Mode::PublicKey, true, false, {stranger}, issued, "127.0.0.1", cancel},
      {"1: no .cer", Mode::PublicKey, true, false, {}, issued, "127.0.0.1", cancel},
      {"1: forged chain", Mode::PublicKey, false, false, {authority}, forged, "127.0.0.1", cancel},
  };
  for (const Case& c : cases) {
    pin(c.pinned);
    // Roots persist from one case to the next, so each case sets its own state in both directions.
    if (c.installAuthority) {
      os::security::TrustedRoots::install(authority);
    } else {
      os::security::TrustedRoots::uninstall(authority);
    }
    // This operation is never started. Its URL plays no part in the expected answers; the host
    // under test is the one in the case.
    auto op = std::make_shared<APURLConnectionOperation>(
        os::net::URLRequest(os::URL::parse(server_->url("/pay"))));
    op->setSSLPinningMode(c.mode);
    op->setAllowsInvalidSSLCertificate(c.allowInvalid);
    EXPECT_EQ(answer(*op, c.chain, c.host), c.expected) << c.name;
  }
  // An installed root would outlast this test, and the real loads begin by expecting a refusal.
  os::security::TrustedRoots::uninstall(authority);
  pin({});
  EXPECT_TRUE(APURLConnectionOperation::pinnedCertificates().empty());
  pin({leaf, authority});
  EXPECT_EQ(APURLConnectionOperation::pinnedCertificates().size(), 2u);
  EXPECT_EQ(APURLConnectionOperation::pinnedPublicKeys().size(), 2u);
}

TEST_F(TrustTest, OtherChallengesAndTheChallengeBlock) {
  auto op = std::make_shared<APURLConnectionOperation>(
      os::net::URLRequest(os::URL::parse(server_->url("/pay"))));
  // Sends a Basic challenge, which has no server trust, with the given number of earlier failures.
  // It returns the disposition together with the credential, if there was an answer.
  auto ask = [&](long previousFailures) {
    os::net::URLProtectionSpace space("127.0.0.1", 443, "https", "realm",
                                      os::net::kURLAuthenticationMethodHTTPBasic, nullptr);
    std::optional<Disposition> given;
    os::net::URLCredentialPtr used;
    auto sender = std::make_shared<os::net::URLAuthenticationChallengeBlockSender>(
        [&](Disposition d, os::net::URLCredentialPtr c) {
          given = d;
          used = c;
        });
    op->connection_willSendRequestForAuthenticationChallenge(
        nullptr, std::make_shared<os::net::URLAuthenticationChallenge>(
                     space, nullptr, previousFailures, nullptr, nullptr, sender));
    return std::make_pair(given, used);
  };
  // No credential: continue without one.
  EXPECT_EQ(ask(0).first, Disposition::PerformDefaultHandling);
  auto credential =
      os::net::URLCredential::credentialWithUser("u", "p", os::net::URLCredentialPersistence::None);
  op->setCredential(credential);
  // The stored credential is offered only while the failure count is 0. With one failure the
  // default handling takes over, so a rejected password is not sent again.
  EXPECT_EQ(ask(0).first, Disposition::UseCredential);
  EXPECT_EQ(ask(0).second, credential);
  EXPECT_EQ(ask(1).first, Disposition::PerformDefaultHandling);  // after a failure
  // A challenge block decides alone.
  int asked = 0;
  op->setWillSendRequestForAuthenticationChallengeBlock(
      [&](const os::net::URLConnectionPtr&, const os::net::URLAuthenticationChallengePtr&) {
        ++asked;
      });
  // The block here only counts and never answers the sender. The result therefore stays empty,
  // even though a credential is still set on the operation.
  EXPECT_EQ(ask(0).first, std::nullopt);
  EXPECT_EQ(asked, 1);
}

TEST_F(TrustTest, RealLoadsFollowTheMode) {
  // Returns the operation after it has finished, so the callers can read its error and body
  // directly.
  auto load = [&](const std::string& url, Mode mode, bool allowInvalid) {
    auto op = std::make_shared<APURLConnectionOperation>(os::net::URLRequest(os::URL::parse(url)));
    op->setSSLPinningMode(mode);
    op->setAllowsInvalidSSLCertificate(allowInvalid);
    op->start();
    EXPECT_TRUE(paysdk_net_test::waitFinished(op));
    return op;
  };
  // Mode 0, the default: the installed authority passes; without it, or
  // from a self-signed server, the challenge is cancelled.
  auto refused = load(server_->url("/pay"), Mode::None, false);
  ASSERT_NE(refused->error(), nullptr);
  // A refused trust challenge has its own code, different from the kURLErrorCancelled that a call
  // to `cancel` leaves.
  EXPECT_EQ(refused->error()->code(), os::net::kURLErrorUserCancelledAuthentication);
  ASSERT_TRUE(os::security::TrustedRoots::install(server_->authorityCertificateDER()));
  auto trusted = load(server_->url("/pay"), Mode::None, false);
  ASSERT_EQ(trusted->error(), nullptr) << trusted->error()->description();
  EXPECT_EQ(os::stringFromData(*trusted->responseData()), "paid");
  auto stranger = load(selfSigned_->url("/pay"), Mode::None, false);
  ASSERT_NE(stranger->error(), nullptr);
  EXPECT_EQ(stranger->error()->code(), os::net::kURLErrorUserCancelledAuthentication);
  // The refusal falls in the handshake, before any request is sent. This has to be checked before
  // the next load, which does reach that server.
  EXPECT_EQ(selfSigned_->requestCount(), 0u);
  auto allowed = load(selfSigned_->url("/pay"), Mode::None, true);
  EXPECT_EQ(allowed->error(), nullptr);
  // With the root gone, the pinned loads below can succeed only through their pins.
  os::security::TrustedRoots::uninstall(server_->authorityCertificateDER());

  // Mode 2 with the server's certificate in the bundle, without any.
  pin({server_->serverCertificateDER()});
  auto pinned = load(server_->url("/pay"), Mode::Certificate, false);
  ASSERT_EQ(pinned->error(), nullptr) << pinned->error()->description();
  EXPECT_EQ(os::stringFromData(*pinned->responseData()), "paid");
  pin({});
  // The same server and switch passed in mode None above. Without a pin, allowing invalid
  // certificates is not enough here.
  auto unpinned = load(selfSigned_->url("/pay"), Mode::Certificate, true);
  EXPECT_NE(unpinned->error(), nullptr);
  // Mode 1 with the authority's key.
  pin({server_->authorityCertificateDER()});
  // Only the authority is in the bundle, so the match comes from the issuing certificate and not
  // from the server's own.
  auto keyed = load(server_->url("/pay"), Mode::PublicKey, false);
  EXPECT_EQ(keyed->error(), nullptr);
}

}  // namespace
