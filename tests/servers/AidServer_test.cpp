/*
 * Runs the aid server over real HTTP requests and compares whole reply texts, so key order and
 * spacing in the builders' output matter. One test covers the default replies and the request
 * record, the other one-shot scripted replies and the return to the defaults. Each test starts its
 * own server, which is why both expect numbering from AID000001.
 */
#include "tests/servers/AidServer.h"

#include <gtest/gtest.h>

#include "os/base/URL.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"

namespace {

std::string postToAid(const std::string& url, int* status = nullptr) {
  os::net::URLRequest request(os::URL::parse(url));
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  request.setHTTPBody(os::dataFromString("type=focus-c"));
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto body = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  if (status) {
    // A response that is absent or not HTTP gives status 0, which tells a failed request from an
    // empty reply, since both return an empty string.
    auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
    *status = http ? http->statusCode() : 0;
  }
  return body ? os::stringFromData(*body) : std::string();
}

TEST(AidServerTest, IssuesANewAidForAnEmptyOldOneAndKeepsAnOldOne) {
  AidServer server;
  ASSERT_TRUE(server.start());
  const std::string base = server.url(AidServer::pathFor("game"));
  EXPECT_EQ(postToAid(base + "?auth%5Btoken%5D=t&type=zurav&id=I&aid="),
            R"({"isError":false,"status":200,"data":{"aid":"AID000001","action":"new"}})");
  // The plus sign is sent as %2B because a bare one in a query may be read as a space.
  EXPECT_EQ(postToAid(base + "?auth%5Btoken%5D=t&type=zurav&id=I&aid=OLD%2B1"),
            R"({"isError":false,"status":200,"data":{"aid":"OLD+1","action":"keep"}})");
  int status = 0;
  EXPECT_EQ(postToAid(base + "?type=zurav&id=I&aid=", &status),
            R"({"isError":true,"status":401,"data":{}})");
  EXPECT_EQ(status, 401);
  EXPECT_EQ(postToAid(server.url("game/other/"), &status), "");
  EXPECT_EQ(status, 404);

  // The 401 request is recorded here too; the one to "game/other/" went to another path, leaving
  // three.
  auto requests = server.requestsTo(AidServer::pathFor("game"));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].queryItems.at("auth[token]"), "t");
  EXPECT_EQ(requests[0].form.at("type"), "focus-c");
  EXPECT_EQ(requests[1].queryItems.at("aid"), "OLD+1");
}

TEST(AidServerTest, ScriptedRepliesPerApplication) {
  AidServer server;
  ASSERT_TRUE(server.start());
  server.replyOnce(AidServer::pathFor("a"), AidServer::text(AidServer::malformed()));
  server.replyOnce(AidServer::pathFor("a"), AidServer::text(AidServer::error(404), 404));
  const std::string q = "?auth%5Btoken%5D=t&type=zurav&id=I&aid=";
  EXPECT_EQ(postToAid(server.url(AidServer::pathFor("a")) + q), AidServer::malformed());
  EXPECT_EQ(postToAid(server.url(AidServer::pathFor("a")) + q), AidServer::error(404));
  // Nothing is scripted for "b", so the default reply answers, and the scripted replies before it
  // took no number.
  EXPECT_EQ(postToAid(server.url(AidServer::pathFor("b")) + q),
            AidServer::success("AID000001", "new"));
}

}  // namespace
