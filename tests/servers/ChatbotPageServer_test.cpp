// The chatbot page stand-in: its page over TLS with the installed
// authority, the query it shows and records, and 404 elsewhere.
#include "tests/servers/ChatbotPageServer.h"

#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"

namespace {

std::pair<int, std::string> fetch(const std::string& url) {
  os::net::URLRequest request(os::URL::parse(url));
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto body = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
  return {http ? static_cast<int>(http->statusCode()) : 0,
          body ? os::stringFromData(*body) : std::string()};
}

TEST(ChatbotPageServerTest, ServesItsPageWithTheQueryOverTLS) {
  ChatbotPageServer server;
  ASSERT_TRUE(server.start());
  EXPECT_EQ(fetch(server.pageURL()).first, 0) << "not trusted before the authority";
  ASSERT_TRUE(server.installAuthority());
  const auto page = fetch("https://" + server.host() +
                          "/webchatbot/h5chat.html?sysNum=s%3C1&sourceId=9&lang=zh_CN");
  EXPECT_EQ(page.first, 200);
  EXPECT_NE(page.second.find("<title>智能客服</title>"), std::string::npos);
  EXPECT_NE(page.second.find("sysNum s&lt;1"), std::string::npos);
  EXPECT_EQ(fetch(server.url("/other")).first, 404);
  const auto visits = server.visits();
  ASSERT_FALSE(visits.empty());
  bool seen = false;
  for (const auto& visit : visits) {
    if (visit.path == ChatbotPageServer::kPagePath && visit.query.count("sourceId")) {
      seen = visit.query.at("sourceId") == "9" && visit.query.at("lang") == "zh_CN";
    }
  }
  EXPECT_TRUE(seen);
  server.stop();
}

}  // namespace
