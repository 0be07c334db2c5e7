// The connection-based transport against the platform API stand-in.
#include "platform/net/ROZNetTool.h"

#include <gtest/gtest.h>

#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/testing/HttpServer.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// Runs two POSTs through the shared instance, one answered and one cut off, then replaces the
// instance. The counters span both requests, so successes must still be 1 after the failure.
TEST(ROZNetTool, DecodesTheWholeBodyOnceAndReportsFailures) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  // A gzip JSON body dripped in small chunks still answers once.
  server.replyRaw(PlatformAPIServer::route("old"), os::testing::gzip(R"({"code":1,"msg":"好"})"),
                  200, "text/html");
  os::testing::HttpFault drip;
  drip.dripInterval = 0.001;
  // A gzip header alone takes ten bytes, so chunks of five split even that, and decoding chunk by
  // chunk could not work.
  drip.dripChunk = 5;
  server.fault(PlatformAPIServer::route("old"), drip);

  auto tool = ROZNetTool::sharedInstance();
  EXPECT_EQ(ROZNetTool::sharedInstance(), tool);
  int successes = 0;
  int failures = 0;
  os::Value answer;
  os::testing::LogCapture log;
  tool->POST(
      server.apiBaseURL() + "old", os::Value::dict({{"a", "1"}}),
      [&](const os::Value& object) {
        ++successes;
        answer = object;
      },
      [&](const os::ErrorPtr&) { ++failures; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return successes + failures > 0; }));
  // Draining what is left after the first answer gives a second callback the chance to show up
  // before the count is checked.
  os::testing::runUntilIdle();
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(answer, os::Value::dict({{"code", 1}, {"msg", "好"}}));
  EXPECT_TRUE(log.contains("*********************请求开始*********************"));
  const auto seen = server.apiRequestsTo("old");
  ASSERT_EQ(seen.size(), 1u);
  // The server records the parameters in decoded form, so equality shows that the coded body can
  // be read back.
  EXPECT_EQ(seen[0].parameters, os::Value::dict({{"a", "1"}}));

  os::testing::HttpFault close;
  close.closeWithoutAnswer = true;
  server.fault(PlatformAPIServer::route("gone"), close);
  tool->POST(
      server.apiBaseURL() + "gone", os::Value::dict(), [&](const os::Value&) { ++successes; },
      [&](const os::ErrorPtr&) { ++failures; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return failures > 0; }));
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(log.contains("***********************请求失败**************"));
  EXPECT_TRUE(log.contains("失败信息: "));

  ROZNetTool::distroyInstance();
  // The local pointer still holds the old object, so its address cannot be reused and a different
  // pointer proves a new instance.
  EXPECT_NE(ROZNetTool::sharedInstance(), tool);
  ROZNetTool::distroyInstance();
}

}  // namespace
