// The web views are main-queue only: in Debug and sanitizer builds loading,
// history moves and script evaluation abort when called from another thread.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "os/base/URL.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLRequest.h"
#include "os/web/LegacyWebView.h"
#include "os/web/WebView.h"

namespace os::web {
namespace {

#if OS_DCHECK_IS_ON()
// GoogleTest runs suites named with the DeathTest ending before the others, which lowers the risk
// of forking while other tests' threads run.
TEST(MainQueueChecksDeathTest, WebViewsRefuseOtherThreads) {
  auto web = WebView::make();
  auto legacy = LegacyWebView::make();
  const auto request = os::net::URLRequest::requestWithURL(os::URL::parse("http://127.0.0.1:1/"));
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The lambdas capture the views and the request by reference, so they must run within this
  // test's scope.
  const Case cases[] = {
      {"WebView::loadRequest", [&] { web->loadRequest(request); }},
      {"WebView::reload", [&] { web->reload(); }},
      {"WebView::goBack", [&] { web->goBack(); }},
      {"WebView::evaluateJavaScript", [&] { web->evaluateJavaScript("1", nullptr); }},
      {"LegacyWebView::loadRequest", [&] { legacy->loadRequest(request); }},
      {"LegacyWebView::goForward", [&] { legacy->goForward(); }},
      {"LegacyWebView::stringByEvaluatingJavaScriptFromString",
       [&] { legacy->stringByEvaluatingJavaScriptFromString("1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_DEATH runs the statement in a child process, so the abort spares the test itself. The
    // thread is created inside the statement to exist in that child, and joined because destroying
    // a joinable thread would itself terminate the process.
    EXPECT_DEATH(std::thread(c.call).join(), "thread check failed: called off the main queue");
  }
}
#endif

}  // namespace
}  // namespace os::web
