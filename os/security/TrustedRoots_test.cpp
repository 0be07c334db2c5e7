#include "os/security/TrustedRoots.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/foundation/TestSupport.h"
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

// An authority installed in the device folder (as a profile installs one)
// is trusted by every evaluation against the system's anchors, survives as a
// file, and stops counting once uninstalled. A PEM file dropped there by hand
// counts too; a file that holds no certificate is skipped.
TEST(TrustedRootsTest, AuthoritiesInTheDeviceFolderAreTrustedUntilUninstalled) {
  os::foundation::testsupport::ScopedEnvironment env;
  os::testing::HttpServer::Options options;
  options.tls = true;
  os::testing::HttpServer server(options);
  ASSERT_TRUE(server.start());
  os::Data leaf = server.serverCertificateDER();
  os::Data authority = server.authorityCertificateDER();
  auto evaluate = [&] {
    auto trust = Trust::createForServer({leaf, authority}, "127.0.0.1");
    return trust && trust->evaluateWithError();
  };
  EXPECT_EQ(TrustedRoots::deviceFolder(), env.device() + "/TrustedRoots");
  EXPECT_TRUE(TrustedRoots::all().empty());  // no folder yet
  EXPECT_FALSE(TrustedRoots::install(os::dataFromString("not a certificate")));
  EXPECT_FALSE(std::filesystem::exists(TrustedRoots::deviceFolder()));

  ASSERT_TRUE(TrustedRoots::install(authority));
  ASSERT_TRUE(TrustedRoots::install(authority));  // the same file again
  EXPECT_EQ(std::filesystem::directory_entry(TrustedRoots::deviceFolder()).exists(), true);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& entry :
       std::filesystem::directory_iterator(TrustedRoots::deviceFolder()))
    ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(TrustedRoots::all(), std::vector<os::Data>{authority});
  EXPECT_TRUE(evaluate());

  // A root added by the process as well is listed once, the process's first.
  TrustedRoots::add(authority);
  EXPECT_EQ(TrustedRoots::all().size(), 1u);
  TrustedRoots::removeAll();
  EXPECT_TRUE(evaluate());  // the device folder's stays

  TrustedRoots::uninstall(authority);
  EXPECT_TRUE(TrustedRoots::all().empty());
  EXPECT_FALSE(evaluate());

  // Files dropped into the folder by hand: a PEM file (with text around the
  // block), garbage and an empty file.
  env.write("Device/TrustedRoots/a-garbage.cer", std::string("no certificate here"));
  env.write("Device/TrustedRoots/b-empty.pem", std::string());
  env.write("Device/TrustedRoots/c-gateway.pem",
            "Gateway test authority\n" + server.authorityCertificatePEM());
  EXPECT_EQ(TrustedRoots::all(), std::vector<os::Data>{authority});
  EXPECT_TRUE(evaluate());
}

}  // namespace
}  // namespace os::security
