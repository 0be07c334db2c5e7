#include "os/security/TrustedRoots.h"

#include <gtest/gtest.h>

#include "os/security/Trust.h"
#include "os/testing/HttpServer.h"

namespace os::security {
namespace {

TEST(TrustedRootsTest, AnInstalledRootMakesItsChainsTrustedUntilRemoved) {
  os::testing::HttpServer::Options options;
  options.tls = true;
  os::testing::HttpServer server(options);
  ASSERT_TRUE(server.start());
  os::Data leaf = server.serverCertificateDER();
  os::Data authority = server.authorityCertificateDER();

  auto evaluate = [&](const std::string& host) {
    auto trust = Trust::createForServer({leaf, authority}, host);
    return trust && trust->evaluateWithError();
  };
  EXPECT_FALSE(evaluate("127.0.0.1"));
  EXPECT_FALSE(TrustedRoots::add(os::dataFromString("not a certificate")));
  ASSERT_TRUE(TrustedRoots::add(authority));
  ASSERT_TRUE(TrustedRoots::add(authority));  // kept once
  EXPECT_EQ(TrustedRoots::all().size(), 1u);
  EXPECT_TRUE(evaluate("127.0.0.1"));
  EXPECT_FALSE(evaluate("example.com"));  // the host name still counts

  // A trust with anchors of its own only does not see the extra roots.
  auto anchored = Trust::createForServer({leaf, authority}, "127.0.0.1");
  anchored->setAnchorCertificates({Certificate::createWithData(leaf)});
  anchored->setAnchorCertificates({});
  EXPECT_FALSE(anchored->evaluateWithError());

  TrustedRoots::remove(authority);
  EXPECT_FALSE(evaluate("127.0.0.1"));
  TrustedRoots::add(authority);
  TrustedRoots::removeAll();
  EXPECT_TRUE(TrustedRoots::all().empty());
}

}  // namespace
}  // namespace os::security
