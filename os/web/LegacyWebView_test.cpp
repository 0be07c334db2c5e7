/*
 * Runs the view against a local HTTP server and compares the delegate calls it makes, written as
 * strings in order of arrival. The fixture joins server, view and a recording delegate; tests
 * start a load, run the main queue until the delegate's counters move, then check events, page and
 * history. In a "should" event the trailing number is the navigation type: 0 for a link, 1 a form,
 * 2 back or forward, 3 a reload, 5 other. Script tests set answers on the Page beforehand and need
 * no server traffic.
 */
#include "os/web/LegacyWebView.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "os/runtime/Class.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/testing/HttpServer.h"

namespace os::web {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

os::net::URLRequest requestFor(const std::string& address) {
  return os::net::URLRequest(os::URL::parse(address));
}

// Refuses the bridge scheme, as a cashier page controller does, and records
// every call.
class InterceptingDelegate : public LegacyWebViewDelegate {
 public:
  bool webView_shouldStartLoadWithRequest(const LegacyWebViewPtr& webView,
                                          const os::net::URLRequest& request,
                                          LegacyNavigationType type) override {
    // A request may carry no URL; it is recorded as "(null)" and then allowed, as the scheme test
    // below also checks for null.
    std::string address = request.URL() ? request.URL()->absoluteString() : "(null)";
    events.push_back("should " + address + " " + std::to_string(static_cast<int>(type)));
    seenWebView = webView;
    if (request.URL() && request.URL()->scheme() == "vedizejsbridge") {
      // The host part of a bridge address is the command: "setTitle" in an address whose query
      // carries the title.
      commands.push_back(request.URL()->host());
      return false;
    }
    return true;
  }
  void webViewDidStartLoad(const LegacyWebViewPtr&) override { events.push_back("start"); }
  void webViewDidFinishLoad(const LegacyWebViewPtr&) override {
    events.push_back("finish");
    ++finished;
  }
  void webView_didFailLoadWithError(const LegacyWebViewPtr&, const os::ErrorPtr& error) override {
    events.push_back("fail " + std::to_string(error->code()));
    errors.push_back(error);
  }

  std::vector<std::string> events;
  std::vector<std::string> commands;
  std::vector<os::ErrorPtr> errors;
  LegacyWebViewPtr seenWebView;
  // Counts over the whole test and is not reset with events, so later waits compare with running
  // totals such as 3 or 4.
  int finished = 0;
};

class LegacyWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.on("GET", "/cashier", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<html><title>收银台</title></html>", "text/html; charset=utf-8");
    });
    // Answers 404 on purpose: an HTTP error status must still end in webViewDidFinishLoad, and its
    // body's title must show.
    server.on("GET", "/next", [](const HttpRequestRecord&) {
      return HttpResponse(404, "<title>Not here</title>", "text/html");
    });
    webView = LegacyWebView::make({{0, 0}, {320, 480}});
    delegate = std::make_shared<InterceptingDelegate>();
    // The view keeps only a weak reference, so the fixture's delegate member is what keeps the
    // delegate alive.
    webView->setDelegate(delegate);
  }
  // The delegate stored a strong reference to the view; dropping it stops the delegate from
  // prolonging the view's life.
  void TearDown() override { delegate->seenWebView.reset(); }

  // Waits for one more finish or error than before, so an earlier load's result cannot end the
  // wait: after one finished load, it waits for a total of 2. A refused load moves neither
  // counter, so bridge addresses must not go through here.
  void load(const std::string& address) {
    std::size_t before = delegate->finished + delegate->errors.size();
    webView->loadRequest(requestFor(address));
    EXPECT_TRUE(os::testing::runMainUntil(
        [&] { return delegate->finished + delegate->errors.size() > before; }));
  }

  // Declared first and therefore destroyed last, after the view that loads from it.
  HttpServer server;
  LegacyWebViewPtr webView;
  std::shared_ptr<InterceptingDelegate> delegate;
};

TEST_F(LegacyWebViewTest, DelegateRefusesBridgeNavigations) {
  load(server.url("/cashier"));
  delegate->events.clear();
  std::size_t requests = server.requestCount();

  Page& page = webView->page();
  // The page's navigation asks the delegate synchronously and returns its answer, so the command
  // can be checked without running the main queue.
  EXPECT_FALSE(page.navigate("vedizejsbridge://setTitle?title=%E6%94%AF%E4%BB%98"));
  EXPECT_EQ(delegate->commands, std::vector<std::string>{"setTitle"});
  EXPECT_EQ(delegate->events, std::vector<std::string>{
                                  "should vedizejsbridge://setTitle?title=%E6%94%AF%E4%BB%98 0"});
  EXPECT_EQ(delegate->seenWebView, webView);
  // Gives any queued work the chance to run, so that the single event below proves nothing
  // followed the refusal.
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->events.size(), 1u);  // refused: no start, no failure
  EXPECT_FALSE(webView->isLoading());
  EXPECT_EQ(server.requestCount(), requests);
  EXPECT_EQ(webView->request()->URL()->absoluteString(), server.url("/cashier"));

  // The same from the native side is asked with the type Other.
  webView->loadRequest(requestFor("vedizejsbridge://onBack"));
  // Needed because loadRequest only queues the navigation; until the queue runs, the delegate has
  // not been asked.
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->events.back(), "should vedizejsbridge://onBack 5");
  EXPECT_EQ(delegate->commands.back(), "onBack");

  // An allowed page navigation loads (an HTTP error status still finishes).
  EXPECT_TRUE(page.navigate("/next", NavigationType::FormSubmitted));
  // The first load made the count 1 and the two refused ones added nothing, so 2 means that /next
  // has finished.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 2; }));
  // The last three events are should, start and finish, so the third from the end is the question
  // for /next.
  EXPECT_EQ(delegate->events[delegate->events.size() - 3], "should " + server.url("/next") + " 1");
  EXPECT_EQ(page.title(), "Not here");
  EXPECT_TRUE(webView->canGoBack());
}

TEST_F(LegacyWebViewTest, SuccessfulLoadKeepsBodyTitleAndRequest) {
  EXPECT_FALSE(webView->request());
  load(server.url("/cashier"));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"should " + server.url("/cashier") + " 5",
                                                        "start", "finish"}));
  EXPECT_EQ(webView->request()->URL()->absoluteString(), server.url("/cashier"));
  EXPECT_EQ(webView->page().title(), "收银台");
  EXPECT_EQ(webView->page().body(), "<html><title>收银台</title></html>");
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "收银台");
  EXPECT_EQ(webView->page().lastEvaluatedScript(), "document.title");
  EXPECT_FALSE(webView->isLoading());
}

TEST_F(LegacyWebViewTest, FailedLoadReportsTheURLError) {
  // Starting a server and stopping it again yields an address at which nothing listens any more,
  // so the connection fails.
  HttpServer closed;
  ASSERT_TRUE(closed.start());
  std::string address = closed.url("/cashier");
  closed.stop();
  load(address);
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), os::net::kURLErrorCannotConnectToHost);
  EXPECT_EQ(delegate->errors[0]->userInfo()[os::kURLErrorFailingURLStringErrorKey].str(), address);
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"should " + address + " 5", "start", "fail -1004"}));
  // The failed first load left neither a current load nor a history item, so request() has nothing
  // to give and reload() nothing to repeat.
  EXPECT_FALSE(webView->request());  // nothing shown
  webView->reload();                 // nothing to reload
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->events.size(), 3u);
}

TEST_F(LegacyWebViewTest, StoppedLoadFailsAsCancelled) {
  std::promise<void> release;
  // Shared because the handler lambda captures it by copy, which a plain future does not allow.
  std::shared_future<void> released = release.get_future().share();
  server.on("GET", "/slow", [released](const HttpRequestRecord&) {
    released.wait();
    return HttpResponse(200, "", "text/html");
  });
  webView->loadRequest(requestFor(server.url("/slow")));
  // Waits until the request has reached the server, so stopLoading meets a load in flight, not one
  // still queued.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server.requestsTo("/slow").size() == 1; }));
  EXPECT_TRUE(webView->isLoading());
  EXPECT_EQ(webView->request()->URL()->absoluteString(), server.url("/slow"));
  webView->stopLoading();
  // Released before the assertions: a failing ASSERT leaves the test at once and must not leave
  // the handler blocked.
  release.set_value();
  // No queue run comes between, so this also checks that stopLoading reports the cancellation
  // before it returns.
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), os::net::kURLErrorCancelled);
  EXPECT_FALSE(webView->isLoading());
  // Lets a late answer from the released handler arrive; it must not turn the cancelled load into
  // a finished one.
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->finished, 0);
}

TEST_F(LegacyWebViewTest, BackGoesToThePreviousPage) {
  load(server.url("/cashier"));
  load(server.url("/next"));
  ASSERT_TRUE(webView->canGoBack());
  delegate->events.clear();
  webView->goBack();
  // Two loads finished before, so the step back makes it 3.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 3; }));
  EXPECT_EQ(delegate->events[0], "should " + server.url("/cashier") + " 2");
  EXPECT_FALSE(webView->canGoBack());
  EXPECT_EQ(webView->page().title(), "收银台");

  webView->reload();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 4; }));
  // Going back left should, start and finish at indexes 0 to 2, so the reload's question is at 3.
  EXPECT_EQ(delegate->events[3], "should " + server.url("/cashier") + " 3");
  // A reload must keep the forward entry; treated as a new page, it would have cut off /next.
  EXPECT_TRUE(webView->canGoForward());
}

TEST_F(LegacyWebViewTest, ScriptResultsAreGivenAsText) {
  Page& page = webView->page();
  struct Case {
    std::string script;
    os::Value result;
    std::string text;
  };
  // One row for each kind of result, with the null object and the empty value apart because both
  // must give "".
  const std::vector<Case> cases = {
      {"s", "abc", "abc"}, {"t", true, "true"},          {"f", false, "false"},  {"i", 42, "42"},
      {"d", 2.5, "2.5"},   {"n", os::Value::null(), ""}, {"u", os::Value(), ""},
  };
  for (const auto& c : cases) page.answerScript(c.script, c.result);
  page.failScript("e", os::Error::withDescription("WKErrorDomain", 4, "exception"));
  for (const auto& c : cases) {
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(c.script), c.text) << c.script;
  }
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("e"), "");
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("unknown()"), "");
  // The rows plus "e" and "unknown()": scripts without a usable answer are recorded as well.
  EXPECT_EQ(page.evaluatedScripts().size(), cases.size() + 2);
  EXPECT_EQ(page.evaluatedScripts().front(), "s");

  // A page stand-in reacting to an evaluation: the bridge asks whether the
  // page listens, the stand-in answers and navigates to a bridge address.
  page.setScriptResponder([&](const std::string& script) -> std::optional<ScriptAnswer> {
    if (script == "window.VedizeJSBridge.hasListener('h5BackAction');")
      return ScriptAnswer::value(true);
    return std::nullopt;
  });
  page.setEvaluationHook([&](const std::string& script) {
    // Navigates from inside the evaluation, so the delegate is called before
    // stringByEvaluatingJavaScriptFromString returns and the command is checked without running
    // the queue.
    if (script.find("callListener") != std::string::npos) page.navigate("vedizejsbridge://onBack");
  });
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(
                "window.VedizeJSBridge.hasListener('h5BackAction');"),
            "true");
  webView->stringByEvaluatingJavaScriptFromString(
      "window.VedizeJSBridge.callListener('h5BackAction');");
  EXPECT_EQ(delegate->commands, std::vector<std::string>{"onBack"});
}

TEST_F(LegacyWebViewTest, PanelsAreDismissedAndMessagesHaveNoHandler) {
  Page& page = webView->page();
  bool alerted = false;
  // Optional, so that a callback never called differs from one called with false.
  std::optional<bool> confirmed;
  page.alert("hi", [&] { alerted = true; });
  page.confirm("ok?", [&](bool b) { confirmed = b; });
  EXPECT_TRUE(alerted);
  EXPECT_EQ(confirmed, false);
  EXPECT_FALSE(page.postMessage("eventComplete", "x"));
  EXPECT_TRUE(page.userScripts().empty());
  EXPECT_EQ(page.openWindow("http://127.0.0.1/"), nullptr);
  webView->setScalesPageToFit(true);
  EXPECT_TRUE(webView->scalesPageToFit());
}

// A scene makes the web view by class name and connects its delegate outlet.
class SceneController : public os::Object, public LegacyWebViewDelegate {};

TEST(LegacyWebViewSceneTest, IsMadeByNameWithItsDelegateOutlet) {
  const os::runtime::Class* cls = os::runtime::Class::named("UIWebView");
  ASSERT_NE(cls, nullptr);
  auto view = std::dynamic_pointer_cast<LegacyWebView>(cls->createInstance());
  ASSERT_NE(view, nullptr);
  auto controller = std::make_shared<SceneController>();
  // Goes through the property setters registered under "UIWebView"; the controller passes their
  // cast because it is both an os::Object and a delegate.
  EXPECT_TRUE(os::runtime::setValueForKey(*view, "delegate", os::Value(controller)));
  EXPECT_TRUE(os::runtime::setValueForKey(*view, "scalesPageToFit", true));
  EXPECT_EQ(view->delegate(), controller);
  EXPECT_TRUE(view->scalesPageToFit());
  EXPECT_NE(os::runtime::Class::named("WKWebView"), nullptr);
}

}  // namespace
}  // namespace os::web
