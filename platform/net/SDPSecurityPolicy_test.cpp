// Server trust: the policy on its own, and through a session manager over
// loopback TLS (the test server's authority, or a self-signed server).
#include "platform/net/SDPSecurityPolicy.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"
#include "platform/net/SDPHTTPSessionManager.h"

namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Starts a loopback server that answers GET /t with a small JSON body. The caller must keep the
// returned pointer for as long as it fetches from the server.
std::unique_ptr<HttpServer> tlsServer(bool selfSigned) {
  HttpServer::Options options;
  options.tls = true;
  options.selfSigned = selfSigned;
  auto server = std::make_unique<HttpServer>(options);
  EXPECT_TRUE(server->start());
  server->on("GET", "/t", [](const HttpRequestRecord&) { return HttpResponse::json("{\"t\":1}"); });
  return server;
}

// Runs a GET through a manager with the policy; true when it succeeded.
bool fetch(const std::string& url, const SDPSecurityPolicyPtr& policy) {
  // A new manager per call keeps one policy's session from serving the next.
  auto manager = SDPHTTPSessionManager::manager();
  manager->setSecurityPolicy(policy);
  bool done = false, ok = false;
  manager->GET(
      url, os::Value(), [&](const auto&, const os::Value&) { done = ok = true; },
      [&](const auto&, const os::ErrorPtr&) { done = true; });
  // The callbacks hold references to done and ok on this stack frame, so the wait has to come
  // before the return. A timeout is reported as a test failure.
  EXPECT_TRUE(os::testing::runMainUntil([&] { return done; }));
  // Cancels what is left of the session, then drains the queues so that no work runs on into the
  // next case.
  manager->invalidateSessionCancelingTasks(true);
  os::testing::runUntilIdle();
  return ok;
}

// Builds the trust as a challenge would present it, leaf first. The authority is appended only
// when it exists and differs from the leaf, so a certificate that is its own authority is not
// listed twice.
os::net::ServerTrustPtr trustOf(const HttpServer& server, const std::string& host) {
  std::vector<os::Data> chain{server.serverCertificateDER()};
  if (!server.authorityCertificateDER().empty() &&
      server.authorityCertificateDER() != server.serverCertificateDER())
    chain.push_back(server.authorityCertificateDER());
  return std::make_shared<os::net::ServerTrust>(host, chain);
}

// Checks the policy directly and through a real connection, before and after the authority is
// installed, so both routes must agree.
TEST(SDPSecurityPolicyTest, TheDefaultPolicyTrustsTheInstalledAuthorityForTheRightHostOnly) {
  auto server = tlsServer(false);
  auto policy = SDPSecurityPolicy::defaultPolicy();
  EXPECT_FALSE(policy->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "127.0.0.1"));
  EXPECT_FALSE(fetch(server->url("/t"), policy));
  os::security::TrustedRoots::add(server->authorityCertificateDER());
  EXPECT_TRUE(policy->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "127.0.0.1"));
  // The chain is the one just accepted; only the domain differs, so the refusal comes from the
  // host check of the SSL policy.
  EXPECT_FALSE(policy->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "api.example.com"));
  EXPECT_TRUE(fetch(server->url("/t"), policy));
  // The roots are shared by the whole process, and later tests rely on their authorities not being
  // installed.
  os::security::TrustedRoots::removeAll();
}

// Each row sets the mode, the pins and the flag, and a real request shows the outcome.
TEST(SDPSecurityPolicyTest, ASelfSignedServerNeedsInvalidCertificatesAllowedAndAPin) {
  auto server = tlsServer(true);
  auto other = tlsServer(true);  // a different self-signed certificate
  SDPDataSet right{server->serverCertificateDER()};
  SDPDataSet wrong{other->serverCertificateDER()};
  struct Case {
    const char* name;
    std::uint64_t mode;
    SDPDataSet pins;
    bool allowInvalid;
    bool accepted;
  };
  // The default row fails the platform's evaluation, and the last row fails it too, before its
  // correct pin is looked at. The wrong pins get past that step because the flag is set, then fail
  // when the chain is evaluated against the other server's certificate as anchor.
  const Case cases[] = {
      {"default", SDPSSLPinningModeNone, {}, false, false},
      {"certificate pin", SDPSSLPinningModeCertificate, right, true, true},
      {"public key pin", SDPSSLPinningModePublicKey, right, true, true},
      {"wrong certificate pin", SDPSSLPinningModeCertificate, wrong, true, false},
      {"wrong key pin", SDPSSLPinningModePublicKey, wrong, true, false},
      {"pin without allowing invalid", SDPSSLPinningModeCertificate, right, false, false},
  };
  for (const Case& c : cases) {
    // The empty pins of the default row arrive as an empty set, not as nullopt.
    auto policy = SDPSecurityPolicy::policyWithPinningMode(c.mode, c.pins);
    policy->allowInvalidCertificates = c.allowInvalid;
    EXPECT_EQ(fetch(server->url("/t"), policy), c.accepted) << c.name;
  }
}

// Covers the refusal of a domain check without pins, then the upkeep of the derived keys, then an
// archive round trip.
TEST(SDPSecurityPolicyTest, TheSelfSignedGuardAndDerivedKeys) {
  auto server = tlsServer(true);
  auto guard = SDPSecurityPolicy::defaultPolicy();
  guard->allowInvalidCertificates = true;  // and the domain validated, no pins
  EXPECT_FALSE(guard->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "127.0.0.1"));
  // Without a host name the guard does not apply.
  EXPECT_TRUE(guard->evaluateServerTrust(trustOf(*server, "127.0.0.1"), std::nullopt));

  // The junk entry does not parse as a certificate, so two pins yield one key.
  auto policy = SDPSecurityPolicy::policyWithPinningMode(
      SDPSSLPinningModePublicKey,
      SDPDataSet{server->serverCertificateDER(), os::dataFromString("junk")});
  ASSERT_TRUE(policy->pinnedPublicKeys().has_value());
  EXPECT_EQ(policy->pinnedPublicKeys()->size(), 1u);
  // Clearing the certificates must clear the keys too, or public key mode would go on matching old
  // pins.
  policy->setPinnedCertificates(std::nullopt);
  EXPECT_FALSE(policy->pinnedPublicKeys().has_value());

  // The plain 2 is the certificate mode; the round trip has to return both the number and the one
  // pin.
  auto archived = SDPSecurityPolicy::fromArchiveValue(
      SDPSecurityPolicy::policyWithPinningMode(2, SDPDataSet{server->serverCertificateDER()})
          ->archiveValue());
  EXPECT_EQ(archived->SSLPinningMode, 2u);
  EXPECT_EQ(archived->pinnedCertificates()->size(), 1u);
}

// The pin is the issuing authority, not the leaf, so acceptance depends on the chain being
// verified up to it.
TEST(SDPSecurityPolicyTest, InCertificateModeAPinnedRootIsTrustedOnItsOwn) {
  auto server = tlsServer(false);  // the authority is not installed
  auto policy = SDPSecurityPolicy::policyWithPinningMode(
      SDPSSLPinningModeCertificate, SDPDataSet{server->authorityCertificateDER()});
  // Refused by the first evaluation, which runs before the pinned authority becomes an anchor.
  EXPECT_FALSE(policy->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "127.0.0.1"));
  policy->allowInvalidCertificates = true;  // the platform alone would refuse the chain
  EXPECT_TRUE(policy->evaluateServerTrust(trustOf(*server, "127.0.0.1"), "127.0.0.1"));
  EXPECT_TRUE(fetch(server->url("/t"), policy));
}

// Pinning judges the chain that verifies, never certificates presented
// beside it: both modes agree on every presented chain below. The device
// trusts ca2; ca1 and the self-signed certificates it does not.
TEST(SDPSecurityPolicyTest, PinningAcceptsOnlyAVerifiedChainForTheHost) {
  // leaf1 issued by ca1, leaf2 by ca2; self1 and self2 are self-signed.
  auto issued1 = tlsServer(false), issued2 = tlsServer(false);
  // Two servers of each kind give distinct certificates, so a row can pin one and present the
  // other.
  auto signed1 = tlsServer(true), signed2 = tlsServer(true);
  const os::Data leaf1 = issued1->serverCertificateDER(), ca1 = issued1->authorityCertificateDER();
  const os::Data leaf2 = issued2->serverCertificateDER(), ca2 = issued2->authorityCertificateDER();
  const os::Data self1 = signed1->serverCertificateDER(), self2 = signed2->serverCertificateDER();
  // Makes the chain {leaf2, ca2} valid on the platform's own terms, which the rows with
  // allowInvalid false need to get past the first evaluation.
  os::security::TrustedRoots::add(ca2);
  struct Case {
    const char* name;
    std::vector<os::Data> presented;
    SDPDataSet pins;
    bool allowInvalid;
    // Serves both as the host of the trust and as the domain passed to the policy.
    const char* host;
    bool accepted;
  };
  // The modes can refuse one row for different reasons. For {leaf2, ca2, ca1} with ca1 pinned,
  // certificate mode finds no path to its sole anchor ca1; public key mode verifies the chain
  // through the installed ca2, but neither of its keys is ca1's. For another host, the second
  // evaluation fails in both modes, since the flag waives only the first.
  const Case cases[] = {
      {"pinned self-signed leaf", {self1}, {self1}, true, "127.0.0.1", true},
      {"own self-signed leaf beside a copy of the pinned one",
       {self2, self1},
       {self1},
       true,
       "127.0.0.1",
       false},
      {"leaf under the pinned authority", {leaf1, ca1}, {ca1}, true, "127.0.0.1", true},
      {"pinned leaf of an untrusted authority", {leaf1, ca1}, {leaf1}, true, "127.0.0.1", true},
      {"pinned authority's chain for another host",
       {leaf1, ca1},
       {ca1},
       true,
       "api.example.com",
       false},
      {"other authority's leaf beside a copy of the pinned authority",
       {leaf2, ca2, ca1},
       {ca1},
       true,
       "127.0.0.1",
       false},
      {"self-signed leaf beside a copy of the pinned authority",
       {self2, ca1},
       {ca1},
       true,
       "127.0.0.1",
       false},
      {"trusted chain, its authority pinned", {leaf2, ca2}, {ca2}, false, "127.0.0.1", true},
      {"trusted chain with a copy of a pinned certificate appended",
       {leaf2, ca2, self1},
       {self1},
       false,
       "127.0.0.1",
       false},
      {"untrusted chain, invalid certificates refused",
       {leaf1, ca1},
       {ca1},
       false,
       "127.0.0.1",
       false},
  };
  // Mode 0 is left out because it ignores the pins.
  for (std::uint64_t mode : {SDPSSLPinningModePublicKey, SDPSSLPinningModeCertificate}) {
    for (const Case& c : cases) {
      auto policy = SDPSecurityPolicy::policyWithPinningMode(mode, c.pins);
      policy->allowInvalidCertificates = c.allowInvalid;
      auto trust = std::make_shared<os::net::ServerTrust>(c.host, c.presented);
      EXPECT_EQ(policy->evaluateServerTrust(trust, std::string(c.host)), c.accepted)
          << "mode " << mode << ": " << c.name;
    }
  }
  os::security::TrustedRoots::removeAll();
}

}  // namespace
