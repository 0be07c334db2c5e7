/*
 * Checks two things pages rely on: how documentTitle pulls a title out of raw HTML, and when a
 * LegacyWebView picks up its user agent. The first runs a table of documents through one function;
 * the second works on the process-wide standard defaults, so it restores them at the end.
 */
#include "os/web/Page.h"

#include <gtest/gtest.h>

#include "os/foundation/UserDefaults.h"
#include "os/web/LegacyWebView.h"

namespace os::web {
namespace {

TEST(DocumentTitleTest, ReadsTheFirstTitleElement) {
  struct Case {
    const char* html;
    const char* title;
  };
  // Runs of whitespace collapse to one space and the ends are trimmed, an unknown or unterminated
  // entity stays as written, and "titles" doesn't count as a title tag.
  const Case cases[] = {
      {"<html><head><title>Game</title></head></html>", "Game"},
      {"<TITLE lang=\"en\">\n  Two\n\tLines  </TITLE>", "Two Lines"},
      {"<title>A &amp; B &lt;3 &quot;q&quot; &#39;s&#39; &#x4E2D;&#25991;</title>",
       "A & B <3 \"q\" 's' 中文"},
      {"<title>&unknown; &amp</title>", "&unknown; &amp"},
      {"<titles>no</titles><title>yes</title>", "yes"},
      {"<title>unclosed", "unclosed"},
      {"<title></title>", ""},
      {"<body>no title</body>", ""},
      {"", ""},
      {"<title>first</title><title>second</title>", "first"},
  };
  for (const auto& c : cases) EXPECT_EQ(documentTitle(c.html), c.title) << c.html;
}

TEST(PageUserAgentTest, TheUserDefaultsEntryIsReadWhenTheWebViewIsMade) {
  auto defaults = os::foundation::UserDefaults::standardUserDefaults();
  // Made before the entry is registered, so it must keep the system agent.
  auto before = LegacyWebView::make();
  defaults->registerDefaults(os::Value::dict({{"UserAgent", "Agent/1 VedizeSDK(app/1.0/2.0)"}}));
  auto after = LegacyWebView::make();
  EXPECT_EQ(after->stringByEvaluatingJavaScriptFromString("navigator.userAgent"),
            "Agent/1 VedizeSDK(app/1.0/2.0)");
  EXPECT_EQ(before->stringByEvaluatingJavaScriptFromString("navigator.userAgent"),
            WebViewBase::systemUserAgent());
  EXPECT_NE(WebViewBase::systemUserAgent().find("iPhone"), std::string::npos);
  os::foundation::UserDefaults::resetStandardUserDefaults();
}

}  // namespace
}  // namespace os::web
