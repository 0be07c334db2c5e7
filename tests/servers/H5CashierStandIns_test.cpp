// The H5 cashier stand-in (pages over TLS with the installed authority, the
// closing path, the off-list host, the record of user agents) and its page
// driver (script answers, the addresses it navigates to).
#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/crypto/Base64.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"
#include "os/web/LegacyWebView.h"
#include "tests/servers/H5CashierPage.h"
#include "tests/servers/H5CashierServer.h"

namespace {

// What one fetch gave: status stays 0 when no HTTP response arrived, and failed tells a load error
// apart from an answer such as 404.
struct Fetched {
  int status = 0;
  std::string body;
  bool failed = false;
};

// Blocks until the load ends. The fixed "Agent/1" user agent gives the tests a known value to look
// for in the server's record.
Fetched fetchPage(const std::string& url, const std::string& method = "GET") {
  os::net::URLRequest request(os::URL::parse(url));
  request.setHTTPMethod(method);
  request.setValue("Agent/1", "User-Agent");
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto body = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  Fetched out;
  out.failed = error != nullptr;
  // The cast gives null when there is no response or it is not an HTTP one, which leaves status at
  // 0.
  if (auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response)) {
    out.status = static_cast<int>(http->statusCode());
  }
  if (body) out.body = os::stringFromData(*body);
  return out;
}

TEST(H5CashierServerTest, PagesOverTLSWithTheInstalledAuthority) {
  H5CashierServer server;
  ASSERT_TRUE(server.start());
  // Not trusted before the authority is installed.
  EXPECT_TRUE(fetchPage(server.url(H5CashierServer::kCashierPath)).failed);
  // From here on the same address must load, so the failure above can be put down to the missing
  // trust and not to the server.
  ASSERT_TRUE(server.installAuthority());
  struct Case {
    std::string url;
    int status;
    std::string title;  // "" none
  };
  // One row uses the "localhost" address, so the certificate has to be accepted for that host as
  // well as for 127.0.0.1.
  const Case cases[] = {
      {server.url(H5CashierServer::kCashierPath), 200, "<title>收银台</title>"},
      {server.url(H5CashierServer::kSecondPath), 200, "<title>确认付款</title>"},
      {server.localhostURL(H5CashierServer::kReturnPath), 200, "<title>支付完成</title>"},
      {server.url(H5CashierServer::kUntitledPath), 200, ""},
      {server.url("/nothing"), 404, ""},
  };
  for (const Case& c : cases) {
    Fetched page = fetchPage(c.url);
    EXPECT_FALSE(page.failed) << c.url;
    EXPECT_EQ(page.status, c.status) << c.url;
    if (!c.title.empty()) {
      EXPECT_NE(page.body.find(c.title), std::string::npos) << page.body;
    } else {
      // Covers the untitled page, which must have no title element at all, and the 404, whose body
      // is empty.
      EXPECT_EQ(page.body.find("<title>"), std::string::npos) << page.body;
    }
  }
  // The authority is trusted by now, so this failure comes from the closed connection and not from
  // TLS.
  EXPECT_TRUE(fetchPage(server.url(H5CashierServer::kClosePath)).failed);
  fetchPage(server.url(H5CashierServer::kSecondPath), "POST");
  // Two visits are expected: the GET from the table above and then the POST. The record keeps
  // arrival order, so index 1 is the POST.
  const auto visits = server.visitsTo(H5CashierServer::kSecondPath);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[1].method, "POST");
  EXPECT_EQ(visits[1].userAgent, "Agent/1");
  // Served pages may be replaced; a title is escaped.
  server.servePage("/cashier/own", "a<b", "<p>x</p>");
  EXPECT_NE(fetchPage(server.url("/cashier/own")).body.find("<title>a&lt;b</title>"),
            std::string::npos);
  // An explicit stop, since the destructor would run only at the end of the test. The second
  // server never installs the authority, so its fetch can fail only if this call removed the
  // trust.
  server.stop();
  // Stopping uninstalls the authority.
  H5CashierServer again;
  ASSERT_TRUE(again.start());
  EXPECT_TRUE(fetchPage(again.url(H5CashierServer::kCashierPath)).failed);
}

TEST(H5CashierServerTest, PagesCarryTheirSettingsEscapedForTheirScript) {
  H5CashierServer server;
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.installAuthority());
  // The memo holds two closing script tags, and the result ends in U+2028 (bytes E2 80 A8), a line
  // separator that scriptJSON() must escape.
  server.setPayResult({"</script><script>alert(1)</script>", "9000", "a&b\xE2\x80\xA8"});
  server.setQuitQuery("end_code=6001");
  server.setHandlesBack(true);
  // Settings are read at each request, so the fetch has to follow the setters.
  const std::string body = fetchPage(server.url(H5CashierServer::kCashierPath)).body;
  // One script element, its settings whole: what could end it or start
  // markup is written as escapes.
  std::size_t ends = 0;
  // Counts closing tags in the whole page. Written unescaped, the memo would add its two to the
  // page's own and make three.
  for (std::size_t at = body.find("</script>"); at != std::string::npos;
       at = body.find("</script>", at + 1)) {
    ++ends;
  }
  EXPECT_EQ(ends, 1u) << body;
  for (const char* part :
       {R"("memo":"\u003C\/script\u003E\u003Cscript\u003Ealert(1)\u003C\/script\u003E")",
        R"("result":"a\u0026b\u2028")", R"("quitQuery":"end_code=6001")",
        R"("handlesBack":true)"}) {
    EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
  }
  EXPECT_EQ(body.find("\xE2\x80\xA8"), std::string::npos);
  // The closing quote is part of the search text, so "pay" cannot be satisfied by "pay-native".
  for (const char* control :
       {"pay", "pay-native", "quit", "quit-address", "title", "next", "handle-back", "off-list"}) {
    EXPECT_NE(body.find(std::string("id=\"") + control + "\""), std::string::npos) << control;
  }
}

// Records what the driver's navigations ask.
class Decisions : public os::web::LegacyWebViewDelegate {
 public:
  std::vector<std::string> addresses;
  bool webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr&,
                                          const os::net::URLRequest& request,
                                          os::web::LegacyNavigationType) override {
    // Keeps the address and then refuses the load, so nothing is fetched and the page driver's
    // helpers return false.
    addresses.push_back(request.URL()->absoluteString());
    return false;
  }
};

TEST(H5CashierPageTest, AnswersItsScriptsAndNavigatesAsThePage) {
  auto webView = os::web::LegacyWebView::make();
  auto decisions = std::make_shared<Decisions>();
  webView->setDelegate(decisions);
  H5CashierPage page(webView);
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(H5CashierPage::kHasPageFinished),
            "false");
  page.setListens("h5PageFinished", true);
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(H5CashierPage::kHasPageFinished),
            "true");
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(H5CashierPage::kBackAction), "false");
  page.setBackActionAnswer("true");
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(H5CashierPage::kBackAction), "true");
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("navigator.userAgent"),
            webView->userAgent());
  // A script outside the driver's table answers with an empty string but is still recorded.
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("alert(1)"), "");
  EXPECT_TRUE(page.evaluated("alert(1)"));
  // Repeats count: two hasListener calls, two back-action calls, the user agent and the alert make
  // six.
  EXPECT_EQ(page.evaluatedScripts().size(), 6u);

  EXPECT_FALSE(page.bridge("setTitle", {{"title", "支付 &="}}));
  EXPECT_FALSE(page.nativeCall("title", os::Value::dict({{"title", os::Value("t")}}), "9"));
  EXPECT_FALSE(page.quit("end_code=6001"));
  EXPECT_FALSE(page.exitWithStatements(H5CashierPage::setResult("m", "9000", "r")));
  ASSERT_EQ(decisions->addresses.size(), 4u);
  // The two Chinese characters become six UTF-8 bytes, the space becomes %20 and not "+", and "&"
  // and "=" are encoded so they cannot split the query.
  EXPECT_EQ(decisions->addresses[0], "vedizejsbridge://setTitle?title=%E6%94%AF%E4%BB%98%20%26%3D");
  EXPECT_EQ(decisions->addresses[1],
            "vedizejsbridge://callNativeFunc?func=title&cbId=9&data=%7B%22title%22%3A%22t%22%7D");
  EXPECT_EQ(decisions->addresses[2], "sdklite://h5quit?end_code=6001");
  const std::string prefix = "vedizejsbridge://onExit?result=";
  ASSERT_TRUE(os::hasPrefix(decisions->addresses[3], prefix));
  // Undoes the layers in reverse order: percent-encoding first, because Base64 can contain "+",
  // "/" and "=", then Base64, then JSON.
  auto encoded = os::stringByRemovingPercentEncoding(decisions->addresses[3].substr(prefix.size()));
  ASSERT_TRUE(encoded);
  auto bytes = os::crypto::base64Decode(*encoded);
  ASSERT_TRUE(bytes);
  // Compares parsed values, so the JSON text's exact layout does not matter.
  EXPECT_EQ(os::foundation::JSONSerialization::JSONObjectWithData(*bytes),
            os::Value::dict({{"name", os::Value("loc:setResult('m','9000','r')")}}));
}

}  // namespace
