#include "os/security/TrustedRoots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "os/base/Log.h"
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

// What another user could have put in the device folder is never trusted: a
// trusted-roots folder that another user owns, or that its group or others
// may write in (or a folder above it, not root's sticky one), is refused
// whole, and install() says which and why; a file that is not the user's
// alone is skipped. Each refusal is logged, naming what and why. Put right,
// the same folder counts again. (Another owner needs root, which may change
// owners; the rest runs for anyone, with the user's own group bits.)
TEST(TrustedRootsTest, WhatAnotherUserCouldChangeIsNotTrusted) {
  os::foundation::testsupport::ScopedEnvironment env;
  os::testing::HttpServer::Options options;
  options.tls = true;
  os::testing::HttpServer server(options);
  ASSERT_TRUE(server.start());
  const os::Data authority = server.authorityCertificateDER();
  const std::string pem =
      env.write("Device/TrustedRoots/gateway.pem", server.authorityCertificatePEM());
  const std::string folder = std::filesystem::canonical(TrustedRoots::deviceFolder()).string();
  const std::string device = std::filesystem::canonical(env.device()).string();
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(pem.c_str(), 0644), 0);
  ASSERT_EQ(TrustedRoots::all(), std::vector<os::Data>{authority});

  const std::string self = std::to_string(::geteuid());
  struct Case {
    const char* name;
    std::function<bool()> change;  // false: not possible here
    std::function<void()> undo;
    std::string refused;  // what the refusal says
    bool wholeFolder;     // install() refused too
  };
  const Case cases[] = {
      {"folder writable by its group", [&] { return ::chmod(folder.c_str(), 0775) == 0; },
       [&] { ::chmod(folder.c_str(), 0755); }, folder + " is writable by its group (mode 0775)",
       true},
      {"folder writable by others", [&] { return ::chmod(folder.c_str(), 0757) == 0; },
       [&] { ::chmod(folder.c_str(), 0755); }, folder + " is writable by others (mode 0757)", true},
      {"folder above writable by all", [&] { return ::chmod(device.c_str(), 0777) == 0; },
       [&] { ::chmod(device.c_str(), 0755); },
       device + " is writable by its group and others (mode 0777)", true},
      {"folder of another user",
       [&] { return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, -1) == 0; },
       [&] { ::chown(folder.c_str(), 0, -1); },
       folder + " is owned by uid 65534, not by this user (uid " + self + ")", true},
      {"file writable by its group", [&] { return ::chmod(pem.c_str(), 0664) == 0; },
       [&] { ::chmod(pem.c_str(), 0644); }, pem + " is writable by its group (mode 0664)", false},
      {"file of another user",
       [&] { return ::geteuid() == 0 && ::chown(pem.c_str(), 65534, -1) == 0; },
       [&] { ::chown(pem.c_str(), 0, -1); },
       pem + " is owned by uid 65534, not by this user (uid " + self + ")", false},
  };
  for (const Case& c : cases) {
    os::testing::LogCapture log(/*quiet=*/true);
    if (!c.change()) {
      std::printf("skipped \"%s\": not possible for this user\n", c.name);
      continue;
    }
    EXPECT_TRUE(TrustedRoots::all().empty()) << c.name;
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.find(c.refused) != std::string::npos &&
                                     line.find("not trusted") != std::string::npos;
                            }))
        << c.name << ": no \"" << c.refused << "\" logged";
    if (c.wholeFolder) {
      std::string why;
      EXPECT_FALSE(TrustedRoots::install(authority, &why)) << c.name;
      EXPECT_EQ(why, c.refused) << c.name;
    }
    c.undo();
    EXPECT_EQ(TrustedRoots::all(), std::vector<os::Data>{authority}) << c.name << ", put right";
  }
}

}  // namespace
}  // namespace os::security
