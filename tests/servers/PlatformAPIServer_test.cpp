// The platform API stand-in: its own codec, routing by exact path, replies
// in the request's format, and held replies.
#include "tests/servers/PlatformAPIServer.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/crypto/Base64.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"

namespace {

struct Answer {
  int status = 0;
  std::string contentType;
  std::string body;
};

Answer post(const std::string& url, const std::string& contentType, const std::string& body) {
  os::net::URLRequest request(os::URL::parse(url));
  request.setHTTPMethod("POST");
  request.setValue(contentType, "Content-Type");
  request.setHTTPBody(os::dataFromString(body));
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  Answer answer;
  if (auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response)) {
    answer.status = http->statusCode();
    answer.contentType = http->valueForHTTPHeaderField("Content-Type").value_or("");
  }
  if (data) answer.body = os::stringFromData(*data);
  return answer;
}

TEST(PlatformAPIServer, OwnCodecTakesRequestLinesAndRefusesMalformedBodies) {
  const os::Value object = os::Value::dict({{"k", std::string(100, 'v')}, {"n", "中文"}});
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambledRequest(object)),
            object);
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambled(object)), object);
  // The reply is one Base64 line: no CR or LF number in it.
  const std::string text = PlatformAPIServer::gunzip(PlatformAPIServer::encodeScrambled(object));
  EXPECT_EQ(text.front(), 'x');
  EXPECT_EQ(text.back(), 'y');
  for (const std::string& bad : {std::string(), std::string("garbage"), os::testing::gzip("xy"),
                                 os::testing::gzip("x12_ay"), os::testing::gzip("abc")}) {
    EXPECT_TRUE(PlatformAPIServer::decodeScrambled(bad).isNil()) << bad;
  }
}

TEST(PlatformAPIServer, RoutesByExactPathAndAnswersInTheRequestsFormat) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  const os::Value reply = os::Value::dict({{"code", 1}});
  server.reply(PlatformAPIServer::route("Sdkhome/yzm"), reply);
  const std::string url = server.apiBaseURL() + "Sdkhome/yzm";

  const Answer scrambled =
      post(url, "text/html",
           PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"tel", "139"}})));
  EXPECT_EQ(scrambled.status, 200);
  EXPECT_EQ(scrambled.contentType.rfind("text/html", 0), 0u);
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(scrambled.body), reply);

  const Answer form = post(url, "application/x-www-form-urlencoded", "tel=139&code=%E4%B8%AD");
  EXPECT_EQ(form.status, 200);
  EXPECT_EQ(form.body, R"({"code":1})");

  EXPECT_EQ(post(server.apiBaseURL() + "sdkhome/yzm", "text/html", "").status, 404);

  const auto seen = server.apiRequests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].format, PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(seen[0].parameters, os::Value::dict({{"tel", "139"}}));
  EXPECT_EQ(seen[1].format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(seen[1].parameters, os::Value::dict({{"code", "中"}, {"tel", "139"}}));
  EXPECT_EQ(seen[2].path, "sdkhome/yzm");
  EXPECT_EQ(seen[2].format, PlatformAPIServer::Format::Undecodable);
}

TEST(PlatformAPIServer, HeldRepliesWaitForTheRelease) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  server.reply(PlatformAPIServer::route("login/dologin"), os::Value::dict({{"code", 1}}));
  server.hold("login/dologin");
  Answer answer;
  std::thread client([&] { answer = post(server.apiBaseURL() + "login/dologin", "x/y", "a=1"); });
  while (server.apiRequestCount("login/dologin") == 0) std::this_thread::yield();
  EXPECT_EQ(answer.status, 0);
  server.release("login/dologin");
  client.join();
  EXPECT_EQ(answer.status, 200);
}

}  // namespace
