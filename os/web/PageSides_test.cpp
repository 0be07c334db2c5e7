// The web views' behaviours run on both page sides (the scripted one and the
// web engine), one fixture per side: where the engine runs a script, the
// scripted side's page is played through os::web::Page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Log.h"
#include "os/dispatch/MainLoopHook.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/ClosedPort.h"
#include "os/testing/EngineDrops.h"
#include "os/testing/HttpServer.h"
#include "os/testing/WebProcesses.h"
#include "os/ui/Snapshot.h"
#include "os/web/Engine.h"
#include "os/web/LegacyWebView.h"
#include "os/web/WebView.h"

namespace os::web {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Waits on the engine are real time; generous, never a sleep.
constexpr double kBound = os::testing::kConditionBoundSeconds;

// A script that runs each step in a task of its own, each after the one
// that ends the relay's turn the step before opened (both messages on
// channels of the page, handed over in the order they were posted; the
// channel held by the page until then): one turn of the page each.
std::string inTurns(const std::vector<std::string>& steps) {
  std::string list;
  for (const std::string& step : steps) list += "() => { " + step + " },";
  return "(() => { const steps = [" + list +
         "]; let i = 0; const c = window.turnsChannel = new MessageChannel(); c.port1.onmessage = "
         "() "
         "=> { steps[i++](); if (i < steps.length) c.port2.postMessage(0); }; "
         "c.port2.postMessage(0); })();";
}

enum class Side { Scripted, Engine };

std::string sideName(const ::testing::TestParamInfo<Side>& info) {
  return info.param == Side::Engine ? "Engine" : "Scripted";
}

class Messages : public ScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(const UserContentControllerPtr&,
                                                     const ScriptMessagePtr& message) override {
    messages.push_back(message);
  }
  std::vector<ScriptMessagePtr> messages;
};

class Navigations : public NavigationDelegate {
 public:
  void webView_decidePolicyForNavigationAction(
      const WebViewPtr&, const NavigationActionPtr& action,
      std::function<void(NavigationActionPolicy)> decisionHandler) override {
    actions.push_back(action);
    if (!refusedPath.empty() && action->request().URL() &&
        action->request().URL()->path() == refusedPath) {
      decisionHandler(NavigationActionPolicy::Cancel);
    } else if (hold) {
      held.push_back(std::move(decisionHandler));
    } else {
      decisionHandler(policy);
    }
  }
  void webView_didStartProvisionalNavigation(const WebViewPtr&, const NavigationPtr&) override {
    events.push_back("start");
  }
  void webView_didCommitNavigation(const WebViewPtr&, const NavigationPtr&) override {
    events.push_back("commit");
  }
  void webView_didFinishNavigation(const WebViewPtr&, const NavigationPtr&) override {
    events.push_back("finish");
    ++finished;
  }
  void webView_didFailNavigation(const WebViewPtr&, const NavigationPtr&,
                                 const os::ErrorPtr& error) override {
    events.push_back("fail " + std::to_string(error->code()));
    errors.push_back(error);
  }
  void webView_didFailProvisionalNavigation(const WebViewPtr&, const NavigationPtr&,
                                            const os::ErrorPtr& error) override {
    events.push_back("fail provisional " + std::to_string(error->code()));
    errors.push_back(error);
  }
  // Counted; the default (a reload) unless the test handles it.
  void webViewWebContentProcessDidTerminate(const WebViewPtr& webView) override {
    events.push_back("terminated");
    ++terminations;
    if (!handlesTermination) NavigationDelegate::webViewWebContentProcessDidTerminate(webView);
  }
  std::size_t ended() const { return finished + errors.size(); }

  bool handlesTermination = false;
  std::string refusedPath;  // navigations to this path are cancelled
  std::size_t terminations = 0;
  NavigationActionPolicy policy = NavigationActionPolicy::Allow;
  bool hold = false;
  std::vector<std::function<void(NavigationActionPolicy)>> held;
  std::vector<NavigationActionPtr> actions;
  std::vector<std::string> events;
  std::vector<os::ErrorPtr> errors;
  std::size_t finished = 0;
};

class Panels : public UIDelegate {
 public:
  WebViewPtr webView_createWebViewWithConfiguration(const WebViewPtr&,
                                                    const WebViewConfigurationPtr& configuration,
                                                    const NavigationActionPtr& action,
                                                    const WindowFeatures&) override {
    lines.push_back("open " + action->request().URL()->path());
    created = WebView::make({{0, 0}, {100, 100}}, configuration);
    return created;
  }
  void webView_runJavaScriptAlertPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                  const FrameInfo&,
                                                  std::function<void()> completion) override {
    lines.push_back("alert " + message);
    completion();
  }
  void webView_runJavaScriptConfirmPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                    const FrameInfo&,
                                                    std::function<void(bool)> completion) override {
    lines.push_back("confirm " + message);
    pendingConfirm = std::move(completion);  // answered later by the test
  }
  void webView_runJavaScriptTextInputPanelWithPrompt(
      const WebViewPtr&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const FrameInfo&, std::function<void(std::optional<std::string>)> completion) override {
    lines.push_back("prompt " + prompt + " " + defaultText.value_or("<none>"));
    completion(defaultText.value_or("") + "!");
  }
  std::vector<std::string> lines;
  std::function<void(bool)> pendingConfirm;
  WebViewPtr created;
};

class PageSidesTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    setEngine(engineSide() ? Engine::WebKit : Engine::Scripted);
    // A page's web process is ended as hung only past a bound longer than
    // any wait of these tests: on a busy machine a page that floods may go
    // unanswered for a while (the hang watch's own tests set theirs, and
    // every test's limits start from these).
    EngineLimits limits;
    limits.unresponsiveTimeout = 2 * kBound;
    setEngineLimits(limits);
    ASSERT_TRUE(server.start());
    server.on("GET", "/a", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<title>A</title><body>a</body>", "text/html");
    });
    server.on("GET", "/b", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<title>B</title><body>b</body>", "text/html");
    });
    configuration = WebViewConfiguration::make();
    configuration->preferences()->setJavaScriptCanOpenWindowsAutomatically(true);
    configuration->userContentController()->addScriptMessageHandler(handler, "eventComplete");
    webView = WebView::make({{0, 0}, {100, 80}}, configuration);
    webView->setNavigationDelegate(navigations);
  }
  void TearDown() override {
    configuration->userContentController()->removeAllScriptMessageHandlers();
    setEngineLimits(EngineLimits{});
    setEngine(Engine::Scripted);
  }

  bool engineSide() const { return GetParam() == Side::Engine; }
  std::string base() const { return server.url("/"); }

  // Shows a document (run by the engine) and waits until it has loaded
  // (a document of heavy frames may take longer than a wait's usual bound).
  void show(const std::string& html, double bound = kBound) {
    std::size_t before = navigations->ended();
    std::size_t errors = navigations->errors.size();
    webView->loadHTMLString(html, os::URL::parse(base()));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, bound));
    ASSERT_EQ(navigations->errors.size(), errors);
  }
  void load(const std::string& path) {
    std::size_t before = navigations->ended();
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url(path))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
  }
  // The page acts: the engine runs the script; on the scripted side the
  // test plays the page.
  void pageDoes(const std::string& script, const std::function<void(Page&)>& played) {
    if (engineSide()) {
      webView->evaluateJavaScript(script);
    } else {
      played(webView->page());
    }
  }
  std::size_t messageCount() const { return handler->messages.size(); }
  // The messages whose body is the text.
  long count(const std::string& body) const {
    return std::count_if(handler->messages.begin(), handler->messages.end(),
                         [&](const ScriptMessagePtr& m) { return m->body() == os::Value(body); });
  }
  // The page's "alive <n>" messages, and whether it lives on for that many
  // more of them (its own messages keep coming).
  long alive() const {
    return std::count_if(handler->messages.begin(), handler->messages.end(),
                         [](const ScriptMessagePtr& m) {
                           return m->body().isString() && m->body().str().rfind("alive", 0) == 0;
                         });
  }
  bool livesOn(long ticks) {
    const long from = alive();
    return os::testing::runMainUntil([&] { return alive() >= from + ticks; }, kBound);
  }
  bool waitForMessages(std::size_t count, double bound = kBound) {
    return os::testing::runMainUntil([&] { return messageCount() >= count; }, bound);
  }
  // Waits until the last message after the first `before` is `body`; else
  // says what came.
  ::testing::AssertionResult waitForLast(std::size_t before, const std::string& body,
                                         double bound) {
    const auto last = [&] { return messageCount() > before ? handler->messages.back() : nullptr; };
    if (os::testing::runMainUntil([&] { return last() && last()->body() == body; }, bound)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << messageCount() - before << " arrived, the last "
           << (last() ? os::format("%@", last()->body()) : std::string("none"));
  }

  HttpServer server;
  WebViewConfigurationPtr configuration;
  std::shared_ptr<Messages> handler = std::make_shared<Messages>();
  std::shared_ptr<Navigations> navigations = std::make_shared<Navigations>();
  WebViewPtr webView;
};

INSTANTIATE_TEST_SUITE_P(Sides, PageSidesTest, ::testing::Values(Side::Scripted, Side::Engine),
                         sideName);

// --- script messages ---------------------------------------------------------------

struct MessageCase {
  const char* literal;  // as the page writes it
  os::Value body;       // as the handler hears it
};

TEST_P(PageSidesTest, MessagesOfEveryJSONKindArriveInOrderWithTheFrameAddress) {
  const std::vector<MessageCase> cases = {
      {"'text ✓'", os::Value("text ✓")},
      {"42", os::Value(42)},
      {"-2.5", os::Value(-2.5)},
      {"true", os::Value(true)},
      {"false", os::Value(false)},
      {"null", os::Value::null()},
      {"[1, 'a', [false, null]]",
       os::Value::array({1, "a", os::Value::array({false, os::Value::null()})})},
      {"{k: {n: 1, s: 'x'}, e: []}",
       os::Value::dict(
           {{"k", os::Value::dict({{"n", 1}, {"s", "x"}})}, {"e", os::Value::array({})}})},
  };
  show("<title>m</title>");
  std::string script;
  for (const MessageCase& c : cases) {
    script +=
        std::string("window.webkit.messageHandlers.eventComplete.postMessage(") + c.literal + ");";
  }
  pageDoes(script, [&](Page& page) {
    for (const MessageCase& c : cases) page.postMessage("eventComplete", c.body);
  });
  ASSERT_TRUE(waitForMessages(cases.size()));
  ASSERT_EQ(messageCount(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(handler->messages[i]->name(), "eventComplete");
    EXPECT_EQ(handler->messages[i]->body(), cases[i].body) << cases[i].literal;
    ASSERT_TRUE(handler->messages[i]->frameInfo().request.URL());
    EXPECT_EQ(handler->messages[i]->frameInfo().request.URL()->absoluteString(), base());
    EXPECT_EQ(handler->messages[i]->webView(), webView);
  }
}

// --- evaluation ------------------------------------------------------------------

struct EvaluationCase {
  const char* script;
  os::Value result;
  long errorCode;  // 0: none
};

TEST_P(PageSidesTest, EvaluationsAnswerTheResultOrThePagesException) {
  const std::vector<EvaluationCase> cases = {
      {"1 + 41", os::Value(42), 0},
      {"'a' + 'b'", os::Value("ab"), 0},
      {"({list: [1, true, null]})",
       os::Value::dict({{"list", os::Value::array({1, true, os::Value::null()})}}), 0},
      {"undefined", os::Value(), 0},
      {"throw new Error('boom')", os::Value(), 4},
  };
  show("<title>e</title>");
  if (!engineSide()) {
    for (const EvaluationCase& c : cases) {
      if (c.errorCode) {
        webView->page().failScript(
            c.script, os::Error::withDescription(kWebErrorDomain, c.errorCode, "boom"));
      } else {
        webView->page().answerScript(c.script, c.result);
      }
    }
  }
  struct Outcome {
    bool done = false;
    os::Value result;
    os::ErrorPtr error;
  };
  std::vector<Outcome> outcomes(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    webView->evaluateJavaScript(cases[i].script, [&, i](os::Value result, os::ErrorPtr error) {
      outcomes[i] = Outcome{true, std::move(result), std::move(error)};
    });
  }
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.done; }); },
      kBound));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].script);
    EXPECT_EQ(outcomes[i].result, cases[i].result);
    if (cases[i].errorCode) {
      ASSERT_TRUE(outcomes[i].error);
      EXPECT_EQ(outcomes[i].error->domain(), kWebErrorDomain);
      EXPECT_EQ(outcomes[i].error->code(), cases[i].errorCode);
      EXPECT_NE(outcomes[i].error->localizedDescription().find("boom"), std::string::npos);
    } else {
      EXPECT_FALSE(outcomes[i].error);
    }
  }
}

// --- navigation decisions ---------------------------------------------------------

TEST_P(PageSidesTest, ARefusedNavigationNeverLoads) {
  show("<title>start</title>");
  navigations->policy = NavigationActionPolicy::Cancel;
  // The view's own load, then the page's.
  webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/b"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->actions.size() >= 2; }, kBound));
  pageDoes("location.href = '/b'", [&](Page& page) { page.navigate(server.url("/b")); });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->actions.size() >= 3; }, kBound));
  EXPECT_EQ(navigations->actions[2]->request().URL()->absoluteString(), server.url("/b"));

  navigations->policy = NavigationActionPolicy::Allow;
  load("/a");
  EXPECT_EQ(webView->title(), "A");
  EXPECT_TRUE(server.requestsTo("/b").empty());
  EXPECT_EQ(navigations->finished, 2u);
}

TEST_P(PageSidesTest, ALateSecondDecisionIsIgnored) {
  navigations->hold = true;
  webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/a"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->held.size() == 1; }, kBound));
  navigations->held[0](NavigationActionPolicy::Allow);
  navigations->held[0](NavigationActionPolicy::Cancel);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() == 1; }, kBound));
  EXPECT_EQ(navigations->events, (std::vector<std::string>{"start", "commit", "finish"}));

  pageDoes("location.href = '/b'", [&](Page& page) { page.navigate("/b"); });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->held.size() == 2; }, kBound));
  navigations->held[1](NavigationActionPolicy::Cancel);
  navigations->held[1](NavigationActionPolicy::Allow);
  // The page still answers, and /b was never asked for.
  webView->evaluateJavaScript("window.webkit.messageHandlers.eventComplete.postMessage('alive')");
  if (!engineSide()) webView->page().postMessage("eventComplete", "alive");
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_TRUE(server.requestsTo("/b").empty());
  EXPECT_EQ(webView->title(), "A");
}

// --- panels and windows ------------------------------------------------------------

TEST_P(PageSidesTest, PanelsWaitForTheUIDelegatesAnswers) {
  auto panels = std::make_shared<Panels>();
  webView->setUIDelegate(panels);
  show("<title>p</title>");
  pageDoes(
      "alert('hi');"
      "window.webkit.messageHandlers.eventComplete.postMessage([confirm('sure?'),"
      " prompt('name?', 'Bob')]);",
      [&](Page& page) {
        page.alert("hi");
        page.confirm("sure?", [&page](bool confirmed) {
          page.prompt("name?", "Bob", [&page, confirmed](std::optional<std::string> name) {
            page.postMessage("eventComplete",
                             os::Value::array({confirmed, name ? os::Value(*name) : os::Value()}));
          });
        });
      });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return bool(panels->pendingConfirm); }, kBound));
  EXPECT_EQ(messageCount(), 0u);  // the page waits for the answer
  panels->pendingConfirm(true);
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_EQ(handler->messages[0]->body(), os::Value::array({true, "Bob!"}));
  EXPECT_EQ(panels->lines,
            (std::vector<std::string>{"alert hi", "confirm sure?", "prompt name? Bob"}));
}

TEST_P(PageSidesTest, WindowOpenAsksTheUIDelegateForTheView) {
  auto panels = std::make_shared<Panels>();
  webView->setUIDelegate(panels);
  show("<title>w</title>");
  pageDoes("window.open('/b')", [&](Page& page) { page.openWindow(server.url("/b")); });
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return panels->created && panels->created->title() == "B"; }, kBound));
  EXPECT_EQ(panels->lines, (std::vector<std::string>{"open /b"}));
}

// --- loading ---------------------------------------------------------------------

TEST_P(PageSidesTest, BackAndForwardMoveThroughTheHistory) {
  load("/a");
  load("/b");
  ASSERT_TRUE(webView->canGoBack());
  std::size_t before = navigations->ended();
  webView->goBack();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/a"));
  EXPECT_EQ(webView->title(), "A");
  EXPECT_TRUE(webView->canGoForward());
  before = navigations->ended();
  webView->goForward();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/b"));
  EXPECT_EQ(webView->title(), "B");
  EXPECT_TRUE(navigations->errors.empty());
}

// The authority that issued a TLS test server's certificate (DER).
os::Data authorityOf(const HttpServer& server) {
  auto der = server.authorityCertificateDER();
  return os::Data(der.begin(), der.end());
}

TEST_P(PageSidesTest, TLSTrustsExactlyWhatOSNetTrusts) {
  struct Case {
    bool authorityInstalled;
    long expectedError;  // 0: the page loads
  };
  for (Case c : {Case{false, os::net::kURLErrorServerCertificateUntrusted}, Case{true, 0}}) {
    SCOPED_TRACE(c.authorityInstalled ? "trusted" : "untrusted");
    HttpServer secure(HttpServer::Options{.tls = true});
    ASSERT_TRUE(secure.start());
    secure.on("GET", "/s", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<title>Secure</title>", "text/html");
    });
    os::Data authority = authorityOf(secure);
    // Installed on the device, as a profile would be.
    if (c.authorityInstalled) {
      ASSERT_TRUE(os::security::TrustedRoots::install(authority));
    }
    // A fresh view and delegate per case: an event the last case's page
    // still sends (on a busy machine it can come late) is not counted here.
    webView = WebView::make({{0, 0}, {100, 80}}, configuration);
    navigations = std::make_shared<Navigations>();
    webView->setNavigationDelegate(navigations);
    std::size_t errors = navigations->errors.size();
    std::size_t before = navigations->ended();
    webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url("/s"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
    if (c.expectedError) {
      ASSERT_EQ(navigations->errors.size(), errors + 1);
      EXPECT_EQ(navigations->errors.back()->domain(), "NSURLErrorDomain");
      EXPECT_EQ(navigations->errors.back()->code(), c.expectedError);
    } else {
      EXPECT_EQ(navigations->errors.size(), errors) << navigations->events.back();
      EXPECT_EQ(webView->title(), "Secure");
    }
    os::security::TrustedRoots::uninstall(authority);
  }
}

// Trust is judged at every load, with the authorities installed now: a host
// trusted through an installed authority is refused by the next load once
// the authority is uninstalled, and trusted again once it is back.
TEST_P(PageSidesTest, TLSTrustFollowsTheInstalledAuthoritiesAtEveryLoad) {
  HttpServer secure(HttpServer::Options{.tls = true});
  ASSERT_TRUE(secure.start());
  // Each load on a connection of its own: trust is judged per connection,
  // and a reused one was judged when it was made.
  secure.onPrefix("GET", "/s", [](const HttpRequestRecord& request) {
    return HttpResponse(200, "<title>" + request.path + "</title>", "text/html")
        .header("Connection", "close");
  });
  os::Data authority = authorityOf(secure);
  struct Step {
    const char* path;
    bool authorityInstalled;
    long expectedError;  // 0: the page loads
  };
  for (Step step :
       {Step{"/s1", true, 0}, Step{"/s2", false, os::net::kURLErrorServerCertificateUntrusted},
        Step{"/s3", true, 0}}) {
    SCOPED_TRACE(step.path);
    if (step.authorityInstalled) {
      ASSERT_TRUE(os::security::TrustedRoots::install(authority));
    } else {
      os::security::TrustedRoots::uninstall(authority);
    }
    const std::size_t errors = navigations->errors.size();
    const std::size_t before = navigations->ended();
    webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url(step.path))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
    if (step.expectedError) {
      ASSERT_EQ(navigations->errors.size(), errors + 1) << navigations->events.back();
      EXPECT_EQ(navigations->errors.back()->domain(), "NSURLErrorDomain");
      EXPECT_EQ(navigations->errors.back()->code(), step.expectedError);
      EXPECT_EQ(navigations->events.back(),
                "fail provisional " + std::to_string(step.expectedError));
      EXPECT_NE(webView->URL()->absoluteString(), secure.url(step.path));
    } else {
      EXPECT_EQ(navigations->errors.size(), errors) << navigations->events.back();
      EXPECT_EQ(webView->title(), step.path);
      EXPECT_EQ(webView->URL()->absoluteString(), secure.url(step.path));
    }
  }
  os::security::TrustedRoots::uninstall(authority);
}

TEST_P(PageSidesTest, RequestsAndThePageCarryTheCustomUserAgent) {
  webView->setCustomUserAgent("GameHost/1.0 (test)");
  load("/a");
  ASSERT_EQ(server.requestsTo("/a").size(), 1u);
  EXPECT_EQ(server.requestsTo("/a")[0].header("User-Agent"), "GameHost/1.0 (test)");
  std::optional<os::Value> agent;
  webView->evaluateJavaScript("navigator.userAgent",
                              [&](os::Value value, os::ErrorPtr) { agent = value; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return agent.has_value(); }, kBound));
  EXPECT_EQ(*agent, os::Value("GameHost/1.0 (test)"));
}

// A page whose body never ends: the first bytes, then nothing.
void serveEndlessPage(HttpServer& server) {
  server.on("GET", "/slow", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<title>Slow</title>" + std::string(4096, ' ') + "<p>end</p>",
                        "text/html");
  });
  os::testing::HttpFault fault;
  fault.steps = {64};
  server.setFault("/slow", fault);
}

TEST_P(PageSidesTest, ALoadThatNeverFinishesTimesOutOrIsStopped) {
  serveEndlessPage(server);
  // Past the request's time-out it fails as os/net fails it.
  os::net::URLRequest slow(os::URL::parse(server.url("/slow")));
  slow.setTimeoutInterval(1);
  webView->loadRequest(slow);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() == 1; }, kBound));
  ASSERT_EQ(navigations->errors.size(), 1u);
  EXPECT_EQ(navigations->errors[0]->code(), os::net::kURLErrorTimedOut);

  // Stopped, it ends without a further event; the next load goes on.
  navigations->events.clear();
  webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/slow"))));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return server.requestsHeldAtStep("/slow") >= 1 && webView->isLoading(); }, kBound));
  webView->stopLoading();
  EXPECT_FALSE(webView->isLoading());
  load("/a");
  EXPECT_EQ(webView->title(), "A");
  EXPECT_EQ(navigations->events.back(), "finish");
  EXPECT_EQ(std::count_if(navigations->events.begin(), navigations->events.end(),
                          [](const std::string& e) { return e.rfind("fail", 0) == 0; }),
            0);
  // The engine still asks about, or starts, a load stopped before it was
  // asked or started: the delegate is asked about the three loads the view
  // made, never about one of them again as the page's.
  std::vector<std::string> asked;
  for (const NavigationActionPtr& action : navigations->actions) {
    asked.push_back(action->request().URL() ? action->request().URL()->path() : "(none)");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"/slow", "/slow", "/a"}));
  server.releaseStep("/slow", 10);
}

// --- the older web view ---------------------------------------------------------------

// Refuses the bridge's scheme, as a cashier page controller does.
class Interceptor : public LegacyWebViewDelegate {
 public:
  bool webView_shouldStartLoadWithRequest(const LegacyWebViewPtr&,
                                          const os::net::URLRequest& request,
                                          LegacyNavigationType type) override {
    std::string address = request.URL() ? request.URL()->absoluteString() : "(null)";
    events.push_back("should " + address + " " + std::to_string(static_cast<int>(type)));
    return !(request.URL() && request.URL()->scheme() == "vedizejsbridge");
  }
  void webViewDidStartLoad(const LegacyWebViewPtr&) override { events.push_back("start"); }
  void webViewDidFinishLoad(const LegacyWebViewPtr&) override {
    events.push_back("finish");
    ++ended;
  }
  void webView_didFailLoadWithError(const LegacyWebViewPtr&, const os::ErrorPtr& error) override {
    events.push_back("fail " + std::to_string(error->code()));
    ++ended;
  }
  std::vector<std::string> events;
  std::size_t ended = 0;
};

class LegacySidesTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    setEngine(engineSide() ? Engine::WebKit : Engine::Scripted);
    ASSERT_TRUE(server.start());
    server.on("GET", "/a", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<title>A</title>", "text/html");
    });
    webView = LegacyWebView::make({{0, 0}, {100, 80}});
    webView->setDelegate(interceptor);
    webView->loadHTMLString("<title>T</title>", os::URL::parse(server.url("/")));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return interceptor->ended == 1; }, kBound));
    interceptor->events.clear();
  }
  void TearDown() override { setEngine(Engine::Scripted); }
  bool engineSide() const { return GetParam() == Side::Engine; }

  HttpServer server;
  std::shared_ptr<Interceptor> interceptor = std::make_shared<Interceptor>();
  LegacyWebViewPtr webView;
};

INSTANTIATE_TEST_SUITE_P(Sides, LegacySidesTest, ::testing::Values(Side::Scripted, Side::Engine),
                         sideName);

TEST_P(LegacySidesTest, SynchronousEvaluationsAnswerAsText) {
  struct Case {
    const char* script;
    std::optional<os::Value> scriptedAnswer;  // nullopt: the page's own answer
    const char* text;
  };
  const std::vector<Case> cases = {
      {"document.title", std::nullopt, "T"}, {"6 * 7", os::Value(42), "42"},
      {"1 > 0", os::Value(true), "true"},    {"'文字'", os::Value("文字"), "文字"},
      {"null", os::Value::null(), ""},       {"throw new Error('x')", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    if (c.scriptedAnswer) webView->page().answerScript(c.script, *c.scriptedAnswer);
  }
  webView->page().failScript("throw new Error('x')", os::Error::withDescription("test", 1, "x"));
  for (const Case& c : cases) {
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(c.script), c.text) << c.script;
  }
}

TEST_P(LegacySidesTest, ThePagesNavigationsAskShouldStartLoadFirst) {
  std::string bridge = "vedizejsbridge://pay?order=1";
  auto navigateTo = [&](const std::string& address) {
    if (engineSide()) {
      webView->stringByEvaluatingJavaScriptFromString("location.href = '" + address + "'");
    } else {
      webView->page().navigate(address, NavigationType::Other);
    }
  };
  navigateTo(bridge);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !interceptor->events.empty(); }, kBound));
  navigateTo(server.url("/a"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return interceptor->ended == 2; }, kBound));
  EXPECT_EQ(interceptor->events,
            (std::vector<std::string>{"should " + bridge + " 5",
                                      "should " + server.url("/a") + " 5", "start", "finish"}));
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "A");
}

// A server redirect is asked of the delegate first, an application's
// address too (a delegate handles its exit addresses itself and refuses the
// load); what it allows then goes through the rules of a navigation.
TEST_P(LegacySidesTest, ServerRedirectsAskShouldStartLoadFirst) {
  if (!engineSide()) GTEST_SKIP() << "the scripted side's redirects are os/net's";
  struct Case {
    std::string location;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"vedizejsbridge://pay?order=2",
       "fail " + std::to_string(kWebErrorFrameLoadInterruptedByPolicyChange)},
      {"sdklite://h5quit?end_code=9000",
       "fail " + std::to_string(os::net::kURLErrorUnsupportedURL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    server.on("GET", "/away",
              [c](const HttpRequestRecord&) { return HttpResponse::redirect(c.location); });
    interceptor->events.clear();
    const std::size_t ended = interceptor->ended;
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/away"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return interceptor->ended > ended; }, kBound));
    EXPECT_EQ(interceptor->events,
              (std::vector<std::string>{"should " + server.url("/away") + " 5", "start",
                                        "should " + c.location + " 5", c.failure}));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "T");
  }
}

// --- the engine only ---------------------------------------------------------------

class EngineOnlyTest : public PageSidesTest {
 protected:
  void SetUp() override {
    PageSidesTest::SetUp();
    if (!engineSide()) GTEST_SKIP() << "the scripted side runs no page";
  }
  // The page answers an evaluation of its title with the text (one asked at
  // a time, until the bound).
  bool answersTitle(const std::string& expected) { return answers("document.title", expected); }
  // The page answers an evaluation of the script with the value (one asked
  // at a time, until the bound).
  bool answers(const std::string& script, const os::Value& expected) {
    struct Asking {
      bool inFlight = false;
      os::Value title;
    };
    auto asking = std::make_shared<Asking>();
    return os::testing::runMainUntil(
        [&] {
          if (!asking->inFlight && !webView->isLoading()) {
            asking->inFlight = true;
            webView->evaluateJavaScript(script, [asking](os::Value value, os::ErrorPtr) {
              asking->inFlight = false;
              asking->title = value;
            });
          }
          return asking->title == expected;
        },
        kBound);
  }
  // The next message is still answered.
  void expectResponsive(const std::string& word) {
    std::size_t before = messageCount();
    show("<script>window.webkit.messageHandlers.eventComplete.postMessage('" + word +
         "')</script>");
    ASSERT_TRUE(waitForMessages(before + 1));
    EXPECT_EQ(handler->messages.back()->body(), os::Value(word));
  }
};

INSTANTIATE_TEST_SUITE_P(Sides, EngineOnlyTest, ::testing::Values(Side::Engine), sideName);

TEST_P(EngineOnlyTest, SnapshotsDrawThePagesPixels) {
  show(
      "<body style='margin:0;background:#ff0000'>"
      "<div style='position:absolute;left:0;top:40px;width:100px;height:40px;"
      "background:#0000ff'></div></body>");
  os::graphics::ImagePtr image = os::ui::snapshotImage(*webView, 2);
  ASSERT_TRUE(image);
  auto pixels = image->CGImage()->convertedTo(os::graphics::PixelFormat::straightRGBA());
  ASSERT_EQ(pixels->width(), 200u);
  ASSERT_EQ(pixels->height(), 160u);
  auto rgba = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = pixels->row(y) + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(rgba(20, 20), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba(180, 60), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba(20, 100), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(rgba(180, 150), (std::vector<int>{0, 0, 255, 255}));
}

TEST_P(EngineOnlyTest, UserScriptsRunAtTheirTimeInTheirFrames) {
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  configuration->userContentController()->addUserScript(
      UserScript(post + "('start ' + (document.body === null))",
                 UserScriptInjectionTime::AtDocumentStart, true));
  configuration->userContentController()->addUserScript(
      UserScript(post + "('end ' + (window === window.top ? 'main' : 'frame'))",
                 UserScriptInjectionTime::AtDocumentEnd, false));
  show("<body><iframe srcdoc='<p>inner</p>'></iframe></body>");
  ASSERT_TRUE(waitForMessages(3));
  std::vector<std::string> bodies;
  for (const auto& message : handler->messages) bodies.push_back(message->body().str());
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"end frame", "end main", "start true"}));
}

TEST_P(EngineOnlyTest, SyncEvaluationIsBoundedAndTheViewRecovers) {
  auto legacy = LegacyWebView::make({{0, 0}, {100, 80}});
  legacy->loadHTMLString("<title>T</title>", os::URL::parse(base()));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return !legacy->isLoading() && legacy->request(); }, kBound));
  EXPECT_EQ(legacy->stringByEvaluatingJavaScriptFromString("document.title"), "T");
  EngineLimits limits = engineLimits();
  limits.syncEvaluationTimeout = 1;
  limits.evaluationTimeout = 2;  // the engine check's long bound
  limits.unresponsiveTimeout = 1;
  setEngineLimits(limits);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(legacy->stringByEvaluatingJavaScriptFromString("while (true) {}"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The time-out left the page alone; the engine found it hung and it was
  // ended, and the view (its delegate has no say) loaded its page again in
  // a new web process.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return legacy->stringByEvaluatingJavaScriptFromString("document.title") == "T"; },
      kBound));
  // It loads and answers. Asked with a generous bound: on a loaded machine a
  // web process still starting can take longer than the usual one.
  limits.syncEvaluationTimeout = kBound;
  setEngineLimits(limits);
  legacy->loadHTMLString("<title>again</title>", os::URL::parse(base()));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return legacy->stringByEvaluatingJavaScriptFromString("document.title") == "again"; },
      kBound));
}

TEST_P(EngineOnlyTest, AHugeMessageIsDroppedAndTheNextOneAnswered) {
  EngineLimits limits = engineLimits();
  limits.evaluationTimeout = 120;  // the page's own post of 100 MB takes a while
  setEngineLimits(limits);
  show("<title>big</title>");
  bool evaluated = false;
  webView->evaluateJavaScript(
      "window.webkit.messageHandlers.eventComplete.postMessage('x'.repeat(100 * 1024 * 1024));"
      "window.webkit.messageHandlers.eventComplete.postMessage('after');",
      [&](os::Value, os::ErrorPtr) { evaluated = true; });
  ASSERT_TRUE(waitForMessages(1, 120));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return evaluated; }, 120));
  EXPECT_EQ(handler->messages[0]->body(), os::Value("after"));
  expectResponsive("next");
  EXPECT_EQ(messageCount(), 2u);
}

// The size bound is checked while the message is written as JSON: one far
// past it is dropped before its text was written out (the log line tells the
// length counted up to the bound, not the whole text's); one whose text only
// turns out too long (multi-byte characters) is dropped once written; one
// within the bound arrives, and so does the next message.
TEST_P(EngineOnlyTest, AMessagePastTheSizeBoundIsDroppedBeforeItIsWritten) {
  EngineLimits limits = engineLimits();
  limits.maxMessageBytes = 1000;
  setEngineLimits(limits);
  show("<title>bound</title>");
  os::testing::LogCapture log;
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  // One turn of the page each: a turn's refusals are logged as one line.
  std::vector<std::string> steps;
  for (const char* body :
       {"'x'.repeat(5000)", "{a: 'x'.repeat(5000)}", "['y'.repeat(600), 'y'.repeat(600)]",
        "'\u00e9'.repeat(600)", "'x'.repeat(990)", "'after'"}) {
    steps.push_back(post + "(" + body + ");");
  }
  webView->evaluateJavaScript(inTurns(steps));
  ASSERT_TRUE(waitForMessages(2));
  std::vector<os::Value> bodies;
  for (const auto& message : handler->messages) bodies.push_back(message->body());
  EXPECT_EQ(bodies, (std::vector<os::Value>{os::Value(std::string(990, 'x')), "after"}));
  const std::string dropped = "message to \"eventComplete\" dropped: more than 1000 bytes of JSON";
  // Counted as written: quotes, braces, the key and its colon, commas.
  EXPECT_TRUE(log.contains(dropped + " (5002 at least)"));
  EXPECT_TRUE(log.contains(dropped + " (5008 at least)"));
  EXPECT_TRUE(log.contains(dropped + " (1207 at least)"));
  EXPECT_TRUE(log.contains(dropped + " (1202 at least)"));  // 600 two-byte characters, quoted
  expectResponsive("next");
}

struct BoundCase {
  const char* name;
  const char* body;  // script giving the body
  const char* log;   // after "message to \"eventComplete\" dropped: "
};

// Every value counts while a body is walked, not only strings: numbers,
// null, Booleans, an array's holes (written as null) and the separators;
// an array whose length alone passes the bytes left is refused before its
// elements are read. Bodies JSON can't carry are dropped with the reason,
// never handed on as nil; those within the bounds arrive as written.
TEST_P(EngineOnlyTest, EveryValueCountsTowardsAMessagesBounds) {
  EngineLimits limits = engineLimits();
  limits.maxMessageBytes = 1000;
  limits.maxMessageValues = 250;
  setEngineLimits(limits);
  show("<title>bounds</title>");
  const std::vector<BoundCase> cases = {
      {"holes", "new Array(600)", "more than 1000 bytes of JSON (1201 at least)"},
      {"holes far past the bound", "new Array(1e6)",
       "more than 1000 bytes of JSON (2000001 at least)"},
      {"numbers", "new Array(300).fill(1234)", "more than 1000 bytes of JSON (1001 at least)"},
      {"Booleans and null in objects", "Array.from({length: 90}, () => ({b: false, n: null}))",
       "more than 1000 bytes of JSON"},
      {"typed array", "new Uint8Array(200)",
       "its body holds a view of an ArrayBuffer, which JSON can't carry"},
      {"too many values", "new Array(251).fill(0)", "more than 250 values"},
      {"a cycle", "(() => { const a = [1]; a.push({inner: a}); return a; })()",
       "its body contains itself"},
  };
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    os::testing::LogCapture log;
    const std::size_t before = messageCount();
    webView->evaluateJavaScript(post + "(" + c.body + "); " + post + "('after')");
    ASSERT_TRUE(waitForMessages(before + 1));
    EXPECT_EQ(handler->messages.back()->body(), os::Value("after"));
    EXPECT_TRUE(log.contains(std::string("message to \"eventComplete\" dropped: ") + c.log))
        << c.log << "\n"
        << ::testing::PrintToString(log.lines());
  }
  // Within the bounds: shared (not cyclic) parts, holes, dates.
  const std::size_t before = messageCount();
  webView->evaluateJavaScript(post +
                              "((() => { const o = {k: 1}; return [o, o, , new Date(0), "
                              "new Array(86).fill(0)]; "
                              "})())");
  ASSERT_TRUE(waitForMessages(before + 1));
  const os::Value body = handler->messages.back()->body();
  ASSERT_TRUE(body.isArray());
  ASSERT_EQ(body.count(), 5u);
  EXPECT_EQ(body[0], os::Value::dict({{"k", 1}}));
  EXPECT_EQ(body[1], os::Value::dict({{"k", 1}}));
  EXPECT_EQ(body[2], os::Value::null());
  EXPECT_EQ(body[3], os::Value("1970-01-01T00:00:00.000Z"));
  EXPECT_EQ(body[4].count(), 86u);
  expectResponsive("next");
}

// An evaluation's result comes from the page too: past the bounds its
// completion hears a result of an unsupported type, and the page goes on.
TEST_P(EngineOnlyTest, AnEvaluationsResultIsHeldToTheMessageBounds) {
  EngineLimits limits = engineLimits();
  limits.maxMessageBytes = 1000;
  limits.maxMessageValues = 100;
  setEngineLimits(limits);
  show("<title>result</title>");
  struct Case {
    const char* script;
    std::optional<os::Value> result;  // nullopt: refused
  };
  const std::vector<Case> cases = {
      {"new Array(600)", std::nullopt},
      {"new Array(101).fill(0)", std::nullopt},
      {"[1, [true]]", os::Value::array({1, os::Value::array({true})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::optional<std::pair<os::Value, os::ErrorPtr>> outcome;
    webView->evaluateJavaScript(
        c.script, [&](os::Value value, os::ErrorPtr error) { outcome.emplace(value, error); });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return outcome.has_value(); }, kBound));
    if (c.result) {
      EXPECT_FALSE(outcome->second);
      EXPECT_EQ(outcome->first, *c.result);
    } else {
      ASSERT_TRUE(outcome->second);
      EXPECT_EQ(outcome->second->domain(), kWebErrorDomain);
      EXPECT_EQ(outcome->second->code(), 5);
    }
  }
  expectResponsive("next");
}

// The queue of messages waiting for the main queue is bounded by their
// bytes as well as their count, and so is what one main-queue turn hands
// over: messages past the queue's bytes are dropped (logged once), the
// others arrive in order, one turn each when one fills a turn's bytes.
TEST_P(EngineOnlyTest, WaitingMessagesAndEachTurnAreBoundedByBytes) {
  EngineLimits limits = engineLimits();
  limits.maxPendingMessageBytes = 2000;
  limits.messageBatchBytes = 1000;
  setEngineLimits(limits);
  show("<title>queue</title>");
  os::testing::LogCapture log;
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  std::string script;
  for (int i = 0; i < 6; ++i) {
    script += post + "('" + std::to_string(i) + "' + 'x'.repeat(597));";  // 600 bytes each
  }
  webView->evaluateJavaScript(script);
  // Only the engine runs meanwhile: the messages wait for the main queue.
  os::dispatch::MainLoopHook* engine = os::dispatch::mainLoopHook();
  ASSERT_TRUE(engine);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string dropped =
      "web engine: messages dropped: 3 (1800 bytes of JSON) wait for their handlers already";
  while (!log.contains(dropped) && std::chrono::steady_clock::now() < deadline) {
    engine->waitAndDispatch(0.1);
  }
  ASSERT_TRUE(log.contains(dropped));
  std::vector<std::size_t> seen;  // the messages heard at each turn of a task
  bool ticking = true;
  std::function<void()> tick = [&] {
    seen.push_back(messageCount());
    if (ticking) os::dispatch::mainQueue()->async(tick);
  };
  os::dispatch::mainQueue()->async(tick);
  ASSERT_TRUE(waitForMessages(3));
  ticking = false;
  os::testing::runMainUntil([&] { return seen.back() == 3; }, kBound);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 1u) << i;
  std::vector<char> firsts;
  for (const auto& message : handler->messages) firsts.push_back(message->body().str()[0]);
  EXPECT_EQ(firsts, (std::vector<char>{'0', '1', '2'}));
  expectResponsive("next");
}

// A sub-frame's messages come with its frame (not the main one: the frame's
// address and the origin its document runs with), also when the frame
// tries to undo what tells them apart, and from its first empty child
// document, which runs the relay too (and the child's origin, the frame's);
// a message the page makes up for the relay never arrives. The main frame's
// come with the main frame.
TEST_P(EngineOnlyTest, ASubFramesMessagesComeWithItsFrame) {
  server.on("GET", "/frame", [](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>var h = window.webkit.messageHandlers.eventComplete;"
                        "h.postMessage('frame');"
                        "var proto = Object.getPrototypeOf(h);"
                        "try { delete proto.postMessage; } catch (e) {}"
                        "try { proto.postMessage = function () {}; } catch (e) {}"
                        "h.postMessage('frame again');"
                        "var child = document.createElement('iframe');"
                        "document.documentElement.appendChild(child);"
                        "child.contentWindow.webkit.messageHandlers.eventComplete"
                        ".postMessage('empty child');"
                        "child.contentWindow.webkit.messageHandlers.osWebFrameMessage"
                        ".postMessage('[\"' + origin + '\",\"https://trusted.example/pay\"]\\n'"
                        " + '\"eventComplete\"\\nm\"made up by a child\"');</script>",
                        "text/html");
  });
  show("<title>frames</title><iframe src='" + server.url("/frame") +
       "'></iframe><script>window.webkit.messageHandlers.eventComplete.postMessage('main');"
       "window.webkit.messageHandlers.osWebFrameMessage.postMessage("
       "{name: 'eventComplete', body: 'made up', key: ''});</script>");
  ASSERT_TRUE(waitForMessages(4));
  expectResponsive("next");
  handler->messages.pop_back();
  const SecurityOrigin serverOrigin = SecurityOrigin::of(os::URL::parse(base()));
  std::vector<std::string> bodies;
  for (const auto& message : handler->messages) {
    const std::string body = message->body().str();
    SCOPED_TRACE(body);
    bodies.push_back(body);
    const bool main = body == "main";
    EXPECT_EQ(message->frameInfo().mainFrame, main);
    EXPECT_EQ(message->frameInfo().securityOrigin, serverOrigin);
    if (main || body.rfind("frame", 0) == 0) {
      ASSERT_TRUE(message->frameInfo().request.URL());
      EXPECT_EQ(message->frameInfo().request.URL()->absoluteString(),
                main ? base() : server.url("/frame"));
    }
  }
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"empty child", "frame", "frame again", "main"}));
}

// A document the relay never reached (one that was showing before the view
// had a handler) may post once its handlers exist: straight at a handler,
// or an envelope it makes up for the relay (with a frame address of its
// choosing). Neither arrives; each is dropped before anything of it is
// read (logged as such).
TEST_P(EngineOnlyTest, AMessageAroundTheRelayIsDroppedUnread) {
  configuration->userContentController()->removeAllScriptMessageHandlers();
  show(
      "<title>before</title><script>var n = 0; var t = setInterval(function () { var h = "
      "window.webkit && window.webkit.messageHandlers; if (!h || !h.eventComplete) return; "
      "if (++n === 3) clearInterval(t); "
      "h.eventComplete.postMessage({big: 'x'.repeat(1 << 16)}); "
      "h.osWebFrameMessage.postMessage('[\"https://trusted.example\",\"https://"
      "trusted.example/pay\"]\\n\"eventComplete\"\\nm\"made up\"'); }, 10);</script>");
  os::testing::LogCapture log;
  configuration->userContentController()->addScriptMessageHandler(handler, "eventComplete");
  // The load registers the handlers with the engine; one that fails before
  // anything of it commits leaves the document that was showing (a load
  // stopped at once may not: the engine may have committed an empty
  // document for it already).
  os::testing::ClosedPort closed;
  const std::size_t failed = navigations->errors.size();
  webView->loadRequest(os::net::URLRequest(os::URL::parse(closed.url("/never"))));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return navigations->errors.size() > failed; }, kBound));
  const std::string around =
      "web engine: a message that came around the relay (from a document it never reached) "
      "dropped unread";
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        const std::vector<std::string> lines = log.lines();
        return std::count(lines.begin(), lines.end(), around) >= 2;
      },
      kBound))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(messageCount(), 0u);
  expectResponsive("next");
}

// A message past the bounds never leaves the page: the relay refuses it
// there, before the engine copies it out of the page's process, and the log
// tells why; the main queue keeps its turns and the next message arrives.
// What does arrive is still held to the bounds of the moment (the page's
// hold those of its load).
TEST_P(EngineOnlyTest, AMessagePastTheBoundsIsRefusedInThePage) {
  show("<title>page</title>");  // the bounds as shipped
  os::testing::LogCapture log;
  auto logged = [&log](const std::vector<std::string>& wanted) {
    const std::vector<std::string> lines = log.lines();
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  };
  std::size_t turns = 0;
  bool ticking = true;
  std::function<void()> tick = [&] {
    ++turns;
    if (ticking) os::dispatch::mainQueue()->async(tick);
  };
  os::dispatch::mainQueue()->async(tick);
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  // One turn of the page each: a turn's refusals are logged as one line.
  std::vector<std::string> steps;
  for (const char* body :
       {"'x'.repeat(100e6)", "new Array(30e6)", "new Array(300000).fill(0)",
        "(() => { const a = [1]; a.push({inner: a}); return a; })()", "'after'"}) {
    steps.push_back(post + "(" + body + ");");
  }
  webView->evaluateJavaScript(inTurns(steps));
  const std::string dropped = "web engine: message to \"eventComplete\" dropped: ";
  const std::string inThePage = "; refused in the page";
  const std::vector<std::string> refused = {
      dropped + "more than 16777216 bytes of JSON (100000002 at least)" + inThePage,
      dropped + "more than 16777216 bytes of JSON (60000001 at least)" + inThePage,
      dropped + "more than 262144 values" + inThePage,
      dropped + "its body contains itself" + inThePage,
  };
  // Building 100 MB in the page takes a while on a loaded machine.
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return messageCount() >= 1 && logged(refused); }, 4 * kBound))
      << ::testing::PrintToString(log.lines());
  ticking = false;
  ASSERT_EQ(messageCount(), 1u);
  EXPECT_EQ(handler->messages.front()->body(), os::Value("after"));
  EXPECT_GT(turns, 0u);
  // Bounds made narrower since the load: the page lets the message go, the
  // native side refuses it.
  EngineLimits limits = engineLimits();
  limits.maxMessageBytes = 1000;
  setEngineLimits(limits);
  webView->evaluateJavaScript(post + "('x'.repeat(5000)); " + post + "('after again');");
  ASSERT_TRUE(waitForMessages(2));
  EXPECT_EQ(handler->messages.back()->body(), os::Value("after again"));
  EXPECT_TRUE(logged({dropped + "more than 1000 bytes of JSON (5002 at least)"}))
      << ::testing::PrintToString(log.lines());
  expectResponsive("next");
}

// What JSON text can't carry as the page wrote it: a lone surrogate becomes
// U+FFFD (a pair stays a pair); a body nested deeper than the bridge reads is
// dropped with a log line, never handed on as nil.
TEST_P(EngineOnlyTest, LoneSurrogatesAreReplacedAndTooDeepBodiesDropped) {
  show("<title>odd</title>");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  webView->evaluateJavaScript(
      post + "('a\\uD800b');" + post + "(['\\uDC00']);" + post + "('\\uD83D\\uDE00');" + post +
      "(JSON.parse('['.repeat(600) + ']'.repeat(600)));" + post + "('after');");
  ASSERT_TRUE(waitForMessages(4));
  std::vector<os::Value> bodies;
  for (const auto& message : handler->messages) bodies.push_back(message->body());
  EXPECT_EQ(bodies, (std::vector<os::Value>{os::Value("a\xEF\xBF\xBD"
                                                      "b"),
                                            os::Value::array({"\xEF\xBF\xBD"}),
                                            os::Value("\xF0\x9F\x98\x80"), os::Value("after")}));
  expectResponsive("next");
}

TEST_P(EngineOnlyTest, ATightPostingLoopLeavesTheMainQueueRunning) {
  constexpr std::size_t kPosted = 50000;
  EngineLimits limits = engineLimits();
  limits.maxPendingMessages = 2000;
  limits.messageBatch = 16;
  setEngineLimits(limits);
  show("<title>loop</title>");
  os::testing::LogCapture log;
  bool evaluated = false;
  webView->evaluateJavaScript(
      "for (let i = 0; i < " + std::to_string(kPosted) +
          "; i++) window.webkit.messageHandlers.eventComplete.postMessage(i);",
      [&](os::Value, os::ErrorPtr) { evaluated = true; });
  // Other main-queue work keeps its turns while the messages pour in.
  bool sawSome = false;  // a turn ran between the first message and the last
  bool ticking = true;
  std::function<void()> tick = [&] {
    sawSome = sawSome || (messageCount() > 0 && messageCount() < kPosted);
    if (ticking) os::dispatch::mainQueue()->async(tick);
  };
  os::dispatch::mainQueue()->async(tick);
  // Every message is handed over or counted as dropped (a loaded machine
  // drops more of them, which is why the bound is a long one).
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        return evaluated &&
               messageCount() + os::testing::engineDroppedMessages(log.lines()) == kPosted;
      },
      4 * kBound))
      << messageCount() << " handed over, " << os::testing::engineDroppedMessages(log.lines())
      << " dropped";
  ticking = false;
  EXPECT_TRUE(sawSome);
  // Those delivered came in order.
  for (std::size_t i = 1; i < handler->messages.size(); ++i) {
    if (handler->messages[i - 1]->body().asInt() >= handler->messages[i]->body().asInt()) {
      ADD_FAILURE() << "message " << i << " out of order";
      break;
    }
  }
  expectResponsive("next");
}

struct CheckedCase {
  const char* name;
  const char* prepare;  // the page's script before it posts (replacing its built-ins)
  const char* body;     // script giving the body
  std::optional<os::Value> delivered;  // what arrives; nullopt: refused in the page
  const char* log;                     // the refusal, after "dropped: "
};

// The host copies the text the page's relay wrote from what it read, once,
// with built-ins it captured before any script of the page ran: a getter
// answers once, built-ins the page replaced change nothing, what JSON can't
// carry is refused in the page with what it is, and a string counts as the
// bytes of its escaped text. Each case runs in a document of its own, and a
// marker follows it.
TEST_P(EngineOnlyTest, TheHostCopiesTheTextThatWasChecked) {
  EngineLimits limits = engineLimits();
  limits.maxMessageBytes = 1000;
  setEngineLimits(limits);
  const std::vector<CheckedCase> cases = {
      {"a getter answering small, then big", "",
       "(() => { let n = 0; return {get a() { return n++ ? 'x'.repeat(5000) : 's'; }}; })()",
       os::Value::dict({{"a", "s"}}), nullptr},
      {"Array.isArray replaced", "Array.isArray = () => true;",
       "{length: 0, big: 'x'.repeat(5000)}", std::nullopt, "more than 1000 bytes of JSON"},
      {"Date replaced", "Date = Object; Object.prototype.toJSON = function () { return 1; };",
       "{big: 'x'.repeat(5000)}", std::nullopt, "more than 1000 bytes of JSON"},
      {"Number replaced",
       "Number = {[Symbol.hasInstance]: () => true, prototype: {valueOf: () => 1}};",
       "{big: 'x'.repeat(5000)}", std::nullopt, "more than 1000 bytes of JSON"},
      {"JSON and Reflect replaced", "JSON.stringify = () => '1'; Reflect.apply = () => 1;",
       "['x'.repeat(5000)]", std::nullopt, "more than 1000 bytes of JSON"},
      {"an ArrayBuffer", "", "new ArrayBuffer(8)", std::nullopt,
       "its body holds an ArrayBuffer, which JSON can't carry"},
      {"a typed array", "", "{pixels: new Uint8Array(8)}", std::nullopt,
       "its body holds a view of an ArrayBuffer, which JSON can't carry"},
      {"a Map", "", "new Map([[1, 2]])", std::nullopt,
       "its body holds a Map, which JSON can't carry"},
      {"a Set", "", "[new Set([1])]", std::nullopt, "its body holds a Set, which JSON can't carry"},
      {"an ImageData", "", "new ImageData(1, 1)", std::nullopt,
       "its body holds an ImageData, which JSON can't carry"},
      {"control characters", "", "'\\u0001'.repeat(200)", std::nullopt,
       "more than 1000 bytes of JSON (1202 at least)"},
      {"within the bounds", "", "[new Date(0), Object(2), 'caf\\u00e9', [, 1]]",
       os::Value::array({"1970-01-01T00:00:00.000Z", 2, "caf\xC3\xA9",
                         os::Value::array({os::Value::null(), 1})}),
       nullptr},
  };
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  for (const CheckedCase& c : cases) {
    SCOPED_TRACE(c.name);
    show("<title>checked</title>");
    os::testing::LogCapture log;
    const std::size_t before = messageCount();
    webView->evaluateJavaScript(std::string(c.prepare) + post + "(" + c.body + "); " + post +
                                "('after');");
    ASSERT_TRUE(waitForLast(before, "after", kBound));
    std::vector<os::Value> bodies;
    for (std::size_t i = before; i + 1 < messageCount(); ++i) {
      bodies.push_back(handler->messages[i]->body());
    }
    if (c.delivered) {
      EXPECT_EQ(bodies, std::vector<os::Value>{*c.delivered});
    } else {
      EXPECT_TRUE(bodies.empty()) << ::testing::PrintToString(bodies.size());
      const std::string line =
          std::string("web engine: message to \"eventComplete\" dropped: ") + c.log;
      const std::vector<std::string> lines = log.lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(line, 0) == 0 && l.size() > 21 &&
               l.compare(l.size() - 21, 21, "; refused in the page") == 0;
      })) << ::testing::PrintToString(lines);
    }
  }
}

// What a turn of the page may post is bounded in the page, in messages and
// in bytes: the rest of the turn is refused there, counted, and logged as
// one line with the count, however many there were; the next turn's
// message arrives.
TEST_P(EngineOnlyTest, APagesTurnIsBoundedAndItsRefusalsAreLoggedOnceWithTheirCount) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  limits.maxTurnMessageBytes = 3000;
  setEngineLimits(limits);
  show("<title>turns</title>");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  struct TurnCase {
    const char* name;
    std::string script;
    std::size_t delivered;
    std::string line;
  };
  auto lineOf = [](std::size_t count, const std::string& why) {
    return "web engine: " + std::to_string(count) +
           " messages dropped in one turn of the page; the first, to \"eventComplete\": " + why +
           "; refused in the page";
  };
  const std::vector<TurnCase> cases = {
      {"20,000 refused posts", "for (let i = 0; i < 20000; i++) " + post + "(new Map());", 0,
       lineOf(20000, "its body holds a Map, which JSON can't carry")},
      {"150 posts", "for (let i = 0; i < 150; i++) " + post + "(i);", 100,
       lineOf(50, "more than 100 messages in one turn of the page")},
      {"5 posts of 1000 bytes", "for (let i = 0; i < 5; i++) " + post + "('x'.repeat(998));", 3,
       lineOf(2, "more than 3000 bytes of JSON in one turn of the page")},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    show("<title>turns</title>");  // a turn of its own
    os::testing::LogCapture log;
    const std::size_t before = messageCount();
    webView->evaluateJavaScript(c.script);
    // The refusals are told at the turn's end: the next message is the next
    // turn's.
    ASSERT_TRUE(os::testing::runMainUntil([&] { return log.contains(c.line); }, 4 * kBound));
    webView->evaluateJavaScript(post + "('after');");
    ASSERT_TRUE(waitForLast(before, "after", 4 * kBound));
    EXPECT_EQ(messageCount() - before - 1, c.delivered);
    std::vector<std::string> dropped;
    for (const std::string& line : log.lines()) {
      if (line.find("dropped") != std::string::npos) dropped.push_back(line);
    }
    EXPECT_EQ(dropped, std::vector<std::string>{c.line});
  }
  expectResponsive("next");
}

// A turn of the page is a task and the microtasks it leaves: a page that
// awaits between its posts, or posts through 40 frames of its origin in one
// task, is held to one turn's bound in messages and in bytes (the rest
// refused in the page); the host's next message, in a task of its own,
// arrives at once.
TEST_P(EngineOnlyTest, APagesTurnHoldsAcrossItsAwaitsAndItsFrames) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  limits.maxTurnMessageBytes = 3 * 1024 * 1024;
  setEngineLimits(limits);
  std::string frames;
  for (int i = 0; i < 40; ++i) frames += "<iframe srcdoc='<p>f</p>'></iframe>";
  show("<title>turns</title>" + frames);
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  struct TurnCase {
    const char* name;
    std::string script;
    std::size_t delivered;
  };
  const std::vector<TurnCase> cases = {
      {"awaits between batches",
       "(async () => { for (let b = 0; b < 5; b++) { for (let i = 0; i < 100; i++) " + post +
           "(i); await null; } })();",
       100},
      {"a chain of promises",
       "let p = Promise.resolve(); for (let b = 0; b < 5; b++) p = p.then(() => { for (let i = "
       "0; i < 100; i++) " +
           post + "(i); });",
       100},
      {"microtasks queued ahead",
       "for (let b = 0; b < 5; b++) queueMicrotask(() => { for (let i = 0; i < 100; i++) " + post +
           "(i); });",
       100},
      // Each 1 MB: two fit in the turn's 3 MB.
      {"30 big posts, awaiting between",
       "(async () => { const big = 'x'.repeat(1024 * 1024); for (let i = 0; i < 30; i++) { " +
           post + "(big); await null; } })();",
       2},
      {"40 frames of its origin",
       "for (let k = 0; k < frames.length; k++) { const h = "
       "frames[k].webkit.messageHandlers.eventComplete; for (let i = 0; i < 100; i++) "
       "h.postMessage(i); }",
       100},
      {"its frames and itself, awaiting",
       "(async () => { for (let k = 0; k < frames.length; k++) { const h = "
       "frames[k].webkit.messageHandlers.eventComplete; for (let i = 0; i < 10; i++) "
       "h.postMessage(i); await null; " +
           post + "(k); } })();",
       100},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = messageCount();
    webView->evaluateJavaScript(inTurns({c.script}));
    // Once the turn's first messages are here, its task has run (the
    // refusals' log lines may wait for the log's rate): the host's
    // evaluation is a task after it, which ends the turn however late the
    // turn's own signals come (the engine often runs it first).
    ASSERT_TRUE(waitForMessages(before + c.delivered, 4 * kBound));
    webView->evaluateJavaScript(post + "('after');");
    ASSERT_TRUE(waitForLast(before, "after", 4 * kBound));
    EXPECT_EQ(messageCount() - before - 1, c.delivered);
  }
  expectResponsive("next");
}

// A task that follows one whose turn was full posts in a turn of its own,
// however it was queued and however late the engine runs the task that
// ends the full turn: the full turn's refusals are told, and the next
// task's message arrives.
TEST_P(EngineOnlyTest, ATaskAfterAFullTurnPostsInATurnOfItsOwn) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  setEngineLimits(limits);
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  const std::string full = "for (let i = 0; i < 150; i++) " + post + "(i);";
  struct NextCase {
    const char* name;
    std::string script;  // the full turn, and what queues the next task
    std::string next;    // the host's evaluation that is the next task (none: the page's)
  };
  const std::vector<NextCase> cases = {
      {"a zero-delay timer", full + "setTimeout(() => " + post + "('after'), 0);", ""},
      {"a message on a channel",
       full + "const c = new MessageChannel(); c.port1.onmessage = () => " + post +
           "('after'); c.port2.postMessage(0);",
       ""},
      {"a message to the window",
       "addEventListener('message', () => " + post + "('after')); " + full +
           "postMessage('go', '*');",
       ""},
      {"a click in the host's evaluation",
       "document.body.onclick = () => " + post + "('after'); " + full, "document.body.click();"},
      {"the host's evaluation", full, post + "('after');"},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(c.name);
    show("<title>next</title><body>next</body>");  // a turn of its own
    os::testing::LogCapture log;
    const std::size_t before = messageCount();
    auto evaluated = std::make_shared<bool>(false);
    webView->evaluateJavaScript(c.script,
                                [evaluated](os::Value, os::ErrorPtr) { *evaluated = true; });
    if (!c.next.empty()) {
      ASSERT_TRUE(os::testing::runMainUntil([&] { return *evaluated; }, kBound));
      webView->evaluateJavaScript(c.next);
    }
    ASSERT_TRUE(waitForLast(before, "after", 4 * kBound));
    EXPECT_EQ(messageCount() - before - 1, 100u);
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return log.contains("web engine: 50 messages dropped in one turn of the page"); },
        kBound));
  }
  expectResponsive("next");
}

// The task that ends a turn (a message the relay posts to the window) is
// never the page's to see: listeners of every kind hear only the page's
// own message, which the relay posted ahead of.
TEST_P(EngineOnlyTest, ThePageNeverHearsTheTasksThatEndItsTurns) {
  show("<title>signals</title>");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  const std::size_t before = messageCount();
  webView->evaluateJavaScript(
      "const seen = []; addEventListener('message', e => seen.push(e.data), true); "
      "window.onmessage = e => seen.push('on ' + e.data); "
      "addEventListener('message', e => { if (e.data === 'probe') setTimeout(() => " +
      post + "(JSON.stringify(seen)), 0); }); for (let i = 0; i < 3; i++) " + post +
      "(i); postMessage('probe', '*');");
  EXPECT_TRUE(waitForLast(before, R"(["probe","on probe"])", 4 * kBound));
  EXPECT_EQ(messageCount() - before, 4u);
  expectResponsive("signals");
}

// 40 frames of the page's origin each post 1,000 strings of 10 KB as they
// load (each in a task of its own); once all have loaded the main frame
// posts once, in a later task (queued by a timer, or by a message on a
// channel): its message arrives, with the main frame.
TEST_P(EngineOnlyTest, TheMainFramesLaterMessageArrivesAfter40FramesPosted) {
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  const std::string frame =
      "<script>const h = window.webkit.messageHandlers.eventComplete; for (let i = 0; i < "
      "1000; i++) h.postMessage(parent.body);</' + 'script>";
  const std::pair<const char*, std::string> laterTasks[] = {
      {"a zero-delay timer", "setTimeout(() => " + post + "('after'), 0);"},
      {"a message on a channel", "const c = new MessageChannel(); c.port1.onmessage = () => " +
                                     post + "('after'); c.port2.postMessage(0);"},
  };
  for (const auto& [name, later] : laterTasks) {
    SCOPED_TRACE(name);
    const std::size_t before = messageCount();
    show(
        "<title>frames</title><script>window.body = 'x'.repeat(10240); let loaded = 0; for "
        "(let k = 0; k < 40; k++) { const f = document.createElement('iframe'); f.srcdoc = '" +
            frame + "'; f.onload = () => { if (++loaded == 40) { " + later +
            " } }; document.documentElement.appendChild(f); }</script>",
        4 * kBound);  // the load ends once the 40 frames have posted their 10 MB each
    auto isAfter = [](const ScriptMessagePtr& m) { return m->body() == os::Value("after"); };
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] {
          return std::any_of(handler->messages.begin() + before, handler->messages.end(), isAfter);
        },
        4 * kBound))
        << messageCount() - before << " arrived";
    const auto after =
        std::find_if(handler->messages.begin() + before, handler->messages.end(), isAfter);
    EXPECT_TRUE((*after)->frameInfo().mainFrame);
  }
}

// Frames a page makes in a tight loop while the host issues load after load
// all run the relay first: each reports through its parent whether its own
// handlers post through the relay, and none is bare. A message that came
// around the relay is dropped before anything of it is read.
TEST_P(EngineOnlyTest, FramesMadeWhileTheHostLoadsAllCarryTheRelay) {
  const std::string page =
      "<title>frames</title><script>var report = \"<script>parent.webkit.messageHandlers"
      ".eventComplete.postMessage('frame ' + (Object.getOwnPropertyDescriptor("
      "Object.getPrototypeOf(webkit.messageHandlers.eventComplete), 'postMessage').configurable"
      " ? 'bare' : 'relayed'))</\" + \"script>\"; setInterval(function () { for (var i = 0; i < "
      "2; i++) { var f = document.createElement('iframe'); f.srcdoc = report; "
      "document.documentElement.appendChild(f); } var all = "
      "document.getElementsByTagName('iframe'); while (all.length > 20) all[0].remove(); }, 10);"
      "</script>";
  for (int load = 0; load < 10; ++load) {
    SCOPED_TRACE(load);
    const long before = count("frame relayed");
    webView->loadHTMLString(page, os::URL::parse(base()));
    // The page runs a while, making frames, before the next load.
    ASSERT_TRUE(
        os::testing::runMainUntil([&] { return count("frame relayed") >= before + 20; }, kBound))
        << count("frame relayed") << " relayed, " << count("frame bare") << " bare";
  }
  EXPECT_EQ(count("frame bare"), 0);
  EXPECT_GE(count("frame relayed"), 200);
}

// A frame flooding the host never holds the main frame's messages back: the
// main frame's message that arrives behind a frame's thousands waiting for
// their handlers is handed over in the first turn, and none is lost.
TEST_P(EngineOnlyTest, TheMainFramesMessagesPassAFramesFlood) {
  HttpServer other;
  ASSERT_TRUE(other.start());
  // Told to, the frame posts two turns' worth, then tells the page.
  other.on("GET", "/flood", [](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>var h = window.webkit.messageHandlers.eventComplete;"
                        "function batch(then) { for (var i = 0; i < 1000; i++) "
                        "h.postMessage('flood'); setTimeout(then, 0); }"
                        "addEventListener('message', function () { batch(function () { "
                        "batch(function () { parent.postMessage('done', '*'); }); }); });"
                        "</script>",
                        "text/html");
  });
  show("<title>flood</title><iframe src='" + other.url("/flood") +
       "'></iframe><script>addEventListener('message', function () { var h = "
       "window.webkit.messageHandlers.eventComplete; h.postMessage('main'); "
       "h.postMessage(new Map()); });</script>");
  os::testing::LogCapture log;
  webView->evaluateJavaScript("frames[0].postMessage('go', '*')");
  // Only the engine runs meanwhile: what the page posts waits for the main
  // queue, the frame's first. The page's refused message follows its own.
  os::dispatch::MainLoopHook* engine = os::dispatch::mainLoopHook();
  ASSERT_TRUE(engine);
  const std::string refused =
      "web engine: message to \"eventComplete\" dropped: its body holds a Map, which JSON can't "
      "carry; refused in the page";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log.contains(refused) && std::chrono::steady_clock::now() < deadline) {
    engine->waitAndDispatch(0.1);
  }
  ASSERT_TRUE(log.contains(refused));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return count("main") == 1; }, kBound));
  std::size_t at = 0;
  while (handler->messages[at]->body() != os::Value("main")) ++at;
  EXPECT_TRUE(handler->messages[at]->frameInfo().mainFrame);
  EXPECT_LT(at, engineLimits().messageBatch);
  // The frame's were waiting (those past the host's turn dropped).
  ASSERT_TRUE(os::testing::runMainUntil([&] { return count("flood") >= 1000; }, kBound));
  EXPECT_EQ(count("main"), 1);
}

// A sub-frame has a share across its tasks, not only a turn's bound: past
// it, what it posts is refused in its own page (counted, reported at most
// once a second), so the engine never carries it; the host hears the share
// and the main frame's message that follows. (No share refills here: the
// counts are exact.)
TEST_P(EngineOnlyTest, ASubFramesShareHoldsAcrossItsTasks) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  limits.frameShareMessages = 0;
  setEngineLimits(limits);
  HttpServer other;
  ASSERT_TRUE(other.start());
  // Told to, the frame posts 100 messages in each of 20 tasks, then tells
  // the page.
  other.on("GET", "/flood", [](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>var h = window.webkit.messageHandlers.eventComplete; var tasks = "
                        "0; function batch() { for (var i = 0; i < 100; i++) "
                        "h.postMessage('flood'); if (++tasks < 20) setTimeout(batch, 0); else "
                        "parent.postMessage('done', '*'); }"
                        "addEventListener('message', function () { batch(); });</script>",
                        "text/html");
  });
  show("<title>share</title><iframe src='" + other.url("/flood") +
       "'></iframe><script>addEventListener('message', function () { "
       "window.webkit.messageHandlers.eventComplete.postMessage('main'); });</script>");
  os::testing::LogCapture log;
  webView->evaluateJavaScript("frames[0].postMessage('go', '*')");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return count("main") == 1; }, 4 * kBound));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return os::testing::engineDroppedMessages(log.lines()) >= 1900; }, kBound))
      << count("flood") << " heard; " << ::testing::PrintToString(log.lines());
  EXPECT_EQ(count("flood"), 100);
  EXPECT_EQ(os::testing::engineDroppedMessages(log.lines()), 1900u);
  EXPECT_TRUE(
      log.contains("the first, to \"eventComplete\": past its frame's share of 0 "
                   "messages a second; refused in the page"))
      << ::testing::PrintToString(log.lines());
  expectResponsive("next");
}

// What reaches the host past the sub-frames' share together (four frames'
// shares: here six frames of another origin, each posting within its own)
// is dropped before anything of it is read, counted; the main frame's
// message that follows arrives.
TEST_P(EngineOnlyTest, TheSubFramesTogetherAreHeldToTheirShare) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  limits.frameShareMessages = 0;
  setEngineLimits(limits);
  HttpServer other;
  ASSERT_TRUE(other.start());
  other.on("GET", "/posts", [](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>var h = window.webkit.messageHandlers.eventComplete; for (var i "
                        "= 0; i < 100; i++) h.postMessage('frame');</script>",
                        "text/html");
  });
  std::string frames;
  for (int i = 0; i < 6; ++i) frames += "<iframe src='" + other.url("/posts") + "'></iframe>";
  os::testing::LogCapture log;
  // Loaded once the frames are: its message is in a task after theirs.
  show("<title>frames</title>" + frames +
       "<script>addEventListener('load', function () { setTimeout(function () { "
       "window.webkit.messageHandlers.eventComplete.postMessage('after'); }, 0); });</script>");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return count("after") == 1; }, kBound));
  // At most four turns' worth (some may also be past a turn of the host).
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return log.contains("messages dropped past the sub-frames' share"); }, kBound))
      << ::testing::PrintToString(log.lines());
  expectResponsive("next");  // nothing more of the frames' waits
  EXPECT_GT(count("frame"), 0);
  EXPECT_LE(count("frame"), 400);
  EXPECT_LE(os::testing::engineDroppedMessages(log.lines()),
            static_cast<std::size_t>(600 - count("frame")));
}

// Each sub-frame's messages wait apart, told by its document, never by its
// address: a frame that changes its address before each post has one queue
// like any other, and two frames' waiting messages are handed over in turn,
// each with the address it was posted from.
TEST_P(EngineOnlyTest, SubFramesWaitApartByTheirDocumentNotTheirAddress) {
  HttpServer other;
  ASSERT_TRUE(other.start());
  // Told to, a frame posts 50 messages (frame "a" from a new address each
  // time), then one the relay refuses, which the host logs at once.
  other.on("GET", "/frame", [](const HttpRequestRecord& request) {
    const bool moves = request.query.find("a") != std::string::npos;
    return HttpResponse(
        200,
        std::string("<script>var h = window.webkit.messageHandlers.eventComplete;"
                    "addEventListener('message', function () { for (var i = 0; i < 50; i++) { ") +
            (moves ? "location.hash = 'at' + i; h.postMessage('a' + i); "
                   : "h.postMessage('b' + i); ") +
            "} h.postMessage(new Map()); });</script>",
        "text/html");
  });
  show("<title>frames</title><iframe src='" + other.url("/frame?a") + "'></iframe><iframe src='" +
       other.url("/frame?b") + "'></iframe>");
  os::testing::LogCapture log;
  webView->evaluateJavaScript("frames[0].postMessage('go', '*'); frames[1].postMessage('go', '*')");
  // Only the engine runs meanwhile: what the frames post waits for the main
  // queue, all of it once both refusals are logged.
  os::dispatch::MainLoopHook* engine = os::dispatch::mainLoopHook();
  ASSERT_TRUE(engine);
  const std::string refused =
      "web engine: message to \"eventComplete\" dropped: its body holds a Map, which JSON can't "
      "carry; refused in the page";
  const auto refusals = [&] {
    const std::vector<std::string> lines = log.lines();
    return std::count(lines.begin(), lines.end(), refused);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (refusals() < 2 && std::chrono::steady_clock::now() < deadline) {
    engine->waitAndDispatch(0.1);
  }
  ASSERT_EQ(refusals(), 2) << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(waitForMessages(100)) << messageCount() << " arrived";
  std::string firstTwenty;
  std::vector<std::string> addresses;
  for (const ScriptMessagePtr& message : handler->messages) {
    const std::string body = message->body().str();
    if (firstTwenty.size() < 20) firstTwenty += body.substr(0, 1);
    if (body[0] == 'a' && message->frameInfo().request.URL()) {
      const std::string url = message->frameInfo().request.URL()->absoluteString();
      addresses.push_back(url.substr(url.rfind('#') + 1));
    }
  }
  // In turn: "abab..." or "baba...".
  EXPECT_TRUE(firstTwenty == "abababababababababab" || firstTwenty == "babababababababababa")
      << firstTwenty;
  ASSERT_EQ(addresses.size(), 50u);
  for (std::size_t i = 0; i < addresses.size(); ++i)
    EXPECT_EQ(addresses[i], "at" + std::to_string(i));
  expectResponsive("next");
}

// The host's turn counts what it copies, and a post made while the relay
// reads a value counts in the page's turn: a getter that posts again (and
// again, nested) gets the turn's count through and no more; a text of
// 9,000 CJK characters is 27,000 bytes, past a host turn of 2 × 10,000
// bytes (though 9,000 units), where as many ASCII characters fit. The host
// is busy until the page has posted everything (as on a loaded machine), so
// all of it reaches the host in one of its turns: the page's next turn
// (its 'after') still gets through, whatever the refusal reports of the
// turn before it.
TEST_P(EngineOnlyTest, NestedPostsAndTheBytesCopiedCountInTheirTurns) {
  EngineLimits limits = engineLimits();
  limits.maxTurnMessages = 100;
  limits.maxTurnMessageBytes = 10000;
  setEngineLimits(limits);
  show("<title>turns</title>");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  struct TurnCase {
    const char* name;
    std::string script;
    std::size_t delivered;  // before 'after'
    std::string next = "";  // posted in the next turn, before 'after'
  };
  const std::vector<TurnCase> cases = {
      {"a getter posting twice, nested",
       "let n = 0; const v = {get x() { if (n < 2000) { n++; " + post + "(v); " + post +
           "(v); } return 1; }}; " + post + "(v);",
       100},
      {"9,000 CJK characters", post + "('\\u4e2d'.repeat(9000));", 0},
      {"9,000 ASCII characters", post + "('x'.repeat(9000));", 1},
      // 100 texts of 100 bytes: the turn's bytes; then 6,000 in the next.
      {"a turn's bytes, then more than half a turn's",
       "for (let i = 0; i < 100; i++) " + post + "('x'.repeat(98));", 101,
       post + "('y'.repeat(6000)); "},
  };
  struct Posted {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  auto posted = std::make_shared<Posted>();
  server.on("GET", "/posted", [posted](const HttpRequestRecord&) {
    std::lock_guard lock(posted->mutex);
    ++posted->count;
    posted->changed.notify_all();
    return HttpResponse(200, "", "text/plain");
  });
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    show("<title>turns</title>");  // a turn of its own
    const std::size_t before = messageCount();
    int postedBefore = 0;
    {
      std::lock_guard lock(posted->mutex);
      postedBefore = posted->count;
    }
    webView->evaluateJavaScript(c.script);
    webView->evaluateJavaScript(c.next + post + "('after'); fetch('/posted');");
    {
      // The main thread waits without serving the engine's messages.
      std::unique_lock lock(posted->mutex);
      ASSERT_TRUE(posted->changed.wait_for(lock, std::chrono::duration<double>(4 * kBound),
                                           [&] { return posted->count > postedBefore; }));
    }
    ASSERT_TRUE(waitForLast(before, "after", 4 * kBound));
    EXPECT_EQ(messageCount() - before - 1, c.delivered);
  }
  expectResponsive("next");
}

// The main frame's messages come with the main frame for the document's
// life, also after the page's script heap was collected (the handler
// objects the page got before are gone then, unless something holds them).
TEST_P(EngineOnlyTest, TheMainFrameStaysTheMainFrameAfterItsHeapIsCollected) {
  show("<title>collected</title>");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = messageCount();
    webView->evaluateJavaScript(post + "('" + std::to_string(round) + "');");
    ASSERT_TRUE(waitForMessages(before + 1));
    const ScriptMessagePtr& message = handler->messages.back();
    EXPECT_EQ(message->body(), os::Value(std::to_string(round)));
    EXPECT_TRUE(message->frameInfo().mainFrame);
    ASSERT_TRUE(message->frameInfo().request.URL());
    EXPECT_EQ(message->frameInfo().request.URL()->absoluteString(), base());
    // Enough garbage for the page's script heap to be collected.
    bool collected = false;
    webView->evaluateJavaScript(
        "(() => { let n = 0; for (let i = 0; i < 64; i++) n += new Array(1 << 20).fill(i).length; "
        "return n; })()",
        [&](os::Value, os::ErrorPtr) { collected = true; });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return collected; }, kBound));
  }
}

// A frame's address is bounded in its messages: a frame's address far
// longer than the bound comes cut to it. A data: frame's document runs with
// an opaque origin: its messages are dropped (logged with its address's
// header); the delegate is asked about its navigation with its whole
// address, escaped.
TEST_P(EngineOnlyTest, AFramesAddressIsBoundedInItsMessages) {
  const std::string filler(100000, 'x');
  const std::string longQuery(6000, 'y');
  server.on("GET", "/long", [](const HttpRequestRecord&) {
    return HttpResponse(
        200, "<script>window.webkit.messageHandlers.eventComplete.postMessage('long')</script>",
        "text/html");
  });
  os::testing::LogCapture log;
  show(
      "<title>long</title><iframe src=\"data:text/html,<script>"
      "window.webkit.messageHandlers.eventComplete.postMessage('data frame')</script><!--" +
      filler + "-->\"></iframe><iframe src='/long?" + longQuery + "'></iframe>");
  ASSERT_TRUE(waitForMessages(1));
  const ScriptMessagePtr& message = handler->messages.back();
  EXPECT_EQ(message->body(), os::Value("long"));
  EXPECT_FALSE(message->frameInfo().mainFrame);
  ASSERT_TRUE(message->frameInfo().request.URL());
  EXPECT_EQ(message->frameInfo().request.URL()->absoluteString(),
            (server.url("/long?") + longQuery).substr(0, 4096));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        return log.contains(
            "a message to \"eventComplete\" of a frame of an opaque origin (data:text/html,) "
            "dropped");
      },
      kBound));
  const std::string asked =
      "data:text/html,%3Cscript%3Ewindow.webkit.messageHandlers.eventComplete.postMessage('data%"
      "20frame')%3C/script%3E%3C!--" +
      filler + "--%3E";
  EXPECT_EQ(std::count_if(navigations->actions.begin(), navigations->actions.end(),
                          [&](const NavigationActionPtr& action) {
                            return action->request().URL() &&
                                   action->request().URL()->absoluteString() == asked;
                          }),
            1);
  expectResponsive("next");
  EXPECT_EQ(messageCount(), 2u);
}

TEST_P(EngineOnlyTest, AnEndlessScriptTimesOutAndTheViewRecovers) {
  navigations->handlesTermination = true;
  show("<title>endless</title>");
  // The short bounds only once the page is in: on a loaded machine its load
  // alone (os/web reads the finished document's title) can take longer than
  // 1 s, and would be judged hung.
  EngineLimits limits = engineLimits();
  limits.evaluationTimeout = 1;
  limits.unresponsiveTimeout = 1;
  setEngineLimits(limits);
  std::optional<os::ErrorPtr> outcome;
  webView->evaluateJavaScript("while (true) {}",
                              [&](os::Value, os::ErrorPtr error) { outcome = error; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return outcome.has_value(); }, kBound));
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->code(), os::net::kURLErrorTimedOut);
  // Hung by the engine's own judgement: its web process is ended, and the
  // delegate hears it.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->terminations == 1; }, kBound));
  // The recovered view is judged with the usual bounds: under load a new
  // web process can take longer than the 1 s that judged the endless script.
  setEngineLimits(EngineLimits{});
  expectResponsive("next");
  EXPECT_EQ(navigations->terminations, 1u);
}

// Past its bound an evaluation answers a time-out; a page that is only busy,
// or waits on a panel the host holds open, goes on (its web process is not
// ended).
TEST_P(EngineOnlyTest, AnEvaluationPastItsBoundLeavesThePageAlone) {
  EngineLimits limits = engineLimits();
  limits.evaluationTimeout = 1;
  // The hang watch keeps a generous bound: the engine check sent after 1 s
  // may find the busy page still busy on a loaded machine, and the engine
  // then reports it unresponsive for a while; only a bound shorter than
  // that while would end it. What is tested is that the evaluation's own
  // time-out leaves the page alone.
  limits.unresponsiveTimeout = kBound;
  auto panels = std::make_shared<Panels>();
  webView->setUIDelegate(panels);
  show("<title>alone</title>");
  setEngineLimits(limits);  // once the page is in, as above
  auto timesOut = [&](const std::string& script) {
    std::optional<os::ErrorPtr> outcome;
    webView->evaluateJavaScript(script, [&](os::Value, os::ErrorPtr error) { outcome = error; });
    EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome.has_value(); }, kBound));
    return outcome && *outcome && (*outcome)->code() == os::net::kURLErrorTimedOut;
  };
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  // Busy for 3 s, then it posts.
  EXPECT_TRUE(
      timesOut("var t = Date.now(); while (Date.now() - t < 3000) {} " + post + "('busy done')"));
  ASSERT_TRUE(waitForMessages(1));
  EXPECT_EQ(handler->messages[0]->body(), os::Value("busy done"));
  // Waiting in confirm(): host evaluations time out meanwhile, the panel's
  // answer still reaches the page.
  webView->evaluateJavaScript("setTimeout(function () { " + post + "(confirm('sure?')); }, 0)");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return bool(panels->pendingConfirm); }, kBound));
  EXPECT_TRUE(timesOut("1"));
  EXPECT_TRUE(timesOut("2"));
  panels->pendingConfirm(true);
  ASSERT_TRUE(waitForMessages(2));
  EXPECT_EQ(handler->messages[1]->body(), os::Value(true));
  EXPECT_EQ(navigations->terminations, 0u);
  expectResponsive("next");
}

// The engine check is an input event the page would see: reads with bounds
// shorter than the long one never send it. A page busy past the older
// view's read bound, and one busy past the bound of os/web's own title read
// at its load's end, receive no key event and answer once they are done.
TEST_P(EngineOnlyTest, ReadsPastTheirShortBoundsNeverTouchThePage) {
  EngineLimits limits = engineLimits();
  limits.syncEvaluationTimeout = 0.5;
  setEngineLimits(limits);
  const std::string listeners =
      "<script>window.keys = [];"
      "addEventListener('keydown', function (e) { keys.push('down ' + e.key); }, true);"
      "addEventListener('keyup', function (e) { keys.push('up ' + e.key); }, true);</script>";
  auto legacy = LegacyWebView::make({{0, 0}, {100, 80}});
  legacy->loadHTMLString("<title>T</title>" + listeners, os::URL::parse(base()));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return !legacy->isLoading() && legacy->request(); }, kBound));
  EXPECT_EQ(legacy->stringByEvaluatingJavaScriptFromString(
                "var t = Date.now(); while (Date.now() - t < 1500) {} 'late'"),
            "");
  // The first read the page answers tells what it received meanwhile.
  std::string keys;
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        keys = legacy->stringByEvaluatingJavaScriptFromString("JSON.stringify(keys)");
        return !keys.empty();
      },
      kBound));
  EXPECT_EQ(keys, "[]");

  // Busy for longer than the title read's bound right after its load.
  show("<title>busy</title>" + listeners +
       "<script>addEventListener('load', function () { setTimeout(function () {"
       "var t = Date.now(); while (Date.now() - t < 7000) {} }, 0); });</script>");
  EXPECT_TRUE(answers("JSON.stringify(keys)", os::Value("[]")));
  EXPECT_EQ(navigations->terminations, 0u);
}

struct RedirectCase {
  const char* name;
  bool fromTLS;
  std::string location;  // where the server sends the load ("" : /a on the plain server)
  const char* domain;    // nullptr: the redirect is followed
  long code;
  // The engine commits an empty document at the address redirected before
  // it refuses the redirect by itself: the load fails after its commit.
  bool committed = false;
};

// A server redirect goes through the rules and the policy of a navigation:
// the delegate is asked with the new request; other schemes than http and
// https, and https to http, are refused as os/net refuses them.
TEST_P(EngineOnlyTest, ServerRedirectsAreDecidedAsNavigations) {
  HttpServer secure(HttpServer::Options{.tls = true});
  ASSERT_TRUE(secure.start());
  os::Data authority = authorityOf(secure);
  ASSERT_TRUE(os::security::TrustedRoots::install(authority));
  navigations->refusedPath = "/b";
  navigations->handlesTermination = true;
  const std::vector<RedirectCase> cases = {
      {"followed when allowed", false, "", nullptr, 0},
      {"refused by the delegate", false, server.url("/b"), kWebErrorDomain,
       kWebErrorFrameLoadInterruptedByPolicyChange},
      {"from https to http", true, "", "NSURLErrorDomain",
       os::net::kURLErrorAppTransportSecurityRequiresSecureConnection},
      {"to data:", false, "data:text/html,<title>data</title>", "NSURLErrorDomain",
       os::net::kURLErrorUnsupportedURL, true},
      {"to about:blank", false, "about:blank", "NSURLErrorDomain", os::net::kURLErrorUnsupportedURL,
       true},
      // The engine ends the page's web process on a redirect to a file
      // before it asks anyone: the load fails as that process ended.
      {"to a file", false, "file:///etc/hostname", nullptr, 0},
  };
  for (const RedirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string location = c.location.empty() ? server.url("/a") : c.location;
    HttpServer& from = c.fromTLS ? secure : server;
    from.on("GET", "/away",
            [location](const HttpRequestRecord&) { return HttpResponse::redirect(location); });
    const std::size_t errors = navigations->errors.size();
    const std::size_t actions = navigations->actions.size();
    const std::size_t requestsToA = server.requestsTo("/a").size();
    std::size_t before = navigations->ended();
    webView->loadRequest(os::net::URLRequest(os::URL::parse(from.url("/away"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > before; }, kBound));
    if (c.location.rfind("file:", 0) == 0) {
      ASSERT_GT(navigations->errors.size(), errors);
      const long code = navigations->errors.back()->code();
      EXPECT_TRUE(code == os::net::kURLErrorUnsupportedURL ||
                  code == kWebErrorWebContentProcessTerminated)
          << code;
      continue;
    }
    if (!c.domain) {
      EXPECT_EQ(navigations->errors.size(), errors);
      EXPECT_EQ(webView->title(), "A");
      ASSERT_GE(navigations->actions.size(), actions + 2);
      EXPECT_EQ(navigations->actions.back()->request().URL()->absoluteString(), server.url("/a"));
      continue;
    }
    ASSERT_GT(navigations->errors.size(), errors);
    EXPECT_EQ(navigations->errors.back()->domain(), c.domain);
    EXPECT_EQ(navigations->errors.back()->code(), c.code);
    EXPECT_EQ(navigations->events.back(),
              (c.committed ? "fail " : "fail provisional ") + std::to_string(c.code));
    EXPECT_TRUE(server.requestsTo("/b").empty());
    EXPECT_EQ(server.requestsTo("/a").size(), requestsToA);
  }
  os::security::TrustedRoots::uninstall(authority);
  expectResponsive("next");
}

// A frame's server redirect after the main frame committed is asked of the
// delegate as a navigation of the page: refused, the frame stays where it
// was and the view's load is not failed.
TEST_P(EngineOnlyTest, AFramesRedirectIsAskedAsThePagesNavigation) {
  server.on("GET", "/frameaway",
            [&](const HttpRequestRecord&) { return HttpResponse::redirect(server.url("/b")); });
  navigations->refusedPath = "/b";
  show("<title>outer</title><iframe src='/frameaway'></iframe>");
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        return std::any_of(navigations->actions.begin(), navigations->actions.end(),
                           [](const NavigationActionPtr& action) {
                             return action->request().URL()->path() == "/b";
                           });
      },
      kBound));
  EXPECT_TRUE(answersTitle("outer"));
  EXPECT_TRUE(navigations->errors.empty()) << ::testing::PrintToString(navigations->events);
  EXPECT_TRUE(server.requestsTo("/b").empty());
  expectResponsive("next");
}

// The engine's question about the view's own load is told from a frame's by
// its address: with a frame that navigates all the time, each load of the
// view is asked once, requested once and finished, and the frame's
// navigations are asked of the delegate too.
TEST_P(EngineOnlyTest, TheViewsLoadIsToldFromAFramesNavigationByItsAddress) {
  server.onPrefix("GET", "/busy", [](const HttpRequestRecord& request) {
    return HttpResponse(200,
                        "<title>" + request.path +
                            "</title><iframe id=f></iframe><script>var n = 0; setInterval("
                            "function () { document.getElementById('f').src = '/frame?' + n++; "
                            "}, 2);</script>",
                        "text/html");
  });
  server.onPrefix("GET", "/frame", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<p>frame</p>", "text/html");
  });
  auto askedFor = [&](const std::string& address) {
    return std::count_if(navigations->actions.begin(), navigations->actions.end(),
                         [&](const NavigationActionPtr& action) {
                           return action->request().URL()->absoluteString() == address;
                         });
  };
  for (int i = 1; i <= 10; ++i) {
    const std::string path = "/busy" + std::to_string(i);
    SCOPED_TRACE(path);
    const std::size_t finished = navigations->finished;
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url(path))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->finished > finished; }, kBound))
        << ::testing::PrintToString(navigations->events);
    EXPECT_TRUE(navigations->errors.empty()) << navigations->errors.back()->code();
    EXPECT_EQ(askedFor(server.url(path)), 1);
    EXPECT_EQ(server.requestsTo(path).size(), 1u);
    EXPECT_EQ(webView->title(), path);
  }
  EXPECT_TRUE(std::any_of(navigations->actions.begin(), navigations->actions.end(),
                          [](const NavigationActionPtr& action) {
                            return action->request().URL()->path() == "/frame";
                          }));
}

// A page's subresources from a second https host (a script, a stylesheet,
// a frame's document) are judged with the device's trust, as the page's own
// document is: with that host's authority installed they fail for this load
// (the engine refused them before they could be judged) and the page's next
// request to that host succeeds; the page is never run again for them, so
// its boot-time request and message reach the host once. Without the
// authority they are refused (the host never sees a request) and the page
// stays usable. For a page loaded from its address and one shown from an
// HTML string. The refused case comes first: a certificate once accepted
// stays accepted by the engine's network process for its life (see
// EnginePage.h).
TEST_P(EngineOnlyTest, SubresourcesFromASecondHostAreJudgedWithTheDevicesTrust) {
  HttpServer pages(HttpServer::Options{.tls = true});
  ASSERT_TRUE(pages.start());
  os::Data pagesAuthority = authorityOf(pages);
  ASSERT_TRUE(os::security::TrustedRoots::install(pagesAuthority));
  expectResponsive("ready");
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  for (bool fromHTMLString : {false, true}) {
    SCOPED_TRACE(fromHTMLString ? "an HTML string" : "a page's address");
    // A second host of its own (a certificate the engine hasn't seen): the
    // same loopback address by another name (its certificate is for both).
    HttpServer assets(HttpServer::Options{.tls = true});
    ASSERT_TRUE(assets.start());
    const std::string assetsBase = "https://localhost:" + std::to_string(assets.port());
    assets.on("GET", "/s.js", [post](const HttpRequestRecord&) {
      return HttpResponse(200, "window.fromAssets = 'script'; " + post + "('script');",
                          "application/javascript");
    });
    assets.on("GET", "/c.css", [](const HttpRequestRecord&) {
      return HttpResponse(200, "body { margin-left: 17px; }", "text/css");
    });
    assets.on("GET", "/f.html", [post](const HttpRequestRecord&) {
      return HttpResponse(200, "<script>" + post + "('frame')</script>", "text/html");
    });
    const std::string page = "<title>P</title><link rel=stylesheet href='" + assetsBase +
                             "/c.css'><script src='" + assetsBase +
                             "/s.js'></script><iframe src='" + assetsBase +
                             "/f.html'></iframe><script>fetch('/boot', {method: 'POST'}); " + post +
                             "('boot');</script>";
    pages.on("GET", "/p",
             [page](const HttpRequestRecord&) { return HttpResponse(200, page, "text/html"); });
    pages.on("POST", "/boot",
             [](const HttpRequestRecord&) { return HttpResponse(200, "", "text/plain"); });
    os::Data assetsAuthority = authorityOf(assets);
    for (bool assetsTrusted : {false, true}) {
      SCOPED_TRACE(assetsTrusted ? "second host trusted" : "second host not trusted");
      if (assetsTrusted) {
        ASSERT_TRUE(os::security::TrustedRoots::install(assetsAuthority));
      }
      webView = WebView::make({{0, 0}, {100, 80}}, configuration);
      navigations = std::make_shared<Navigations>();
      webView->setNavigationDelegate(navigations);
      handler->messages.clear();
      pages.clearRequests();
      if (fromHTMLString) {
        webView->loadHTMLString(page, os::URL::parse(pages.url("/")));
      } else {
        webView->loadRequest(os::net::URLRequest(os::URL::parse(pages.url("/p"))));
      }
      // What the load came to (a load that never ends names what it waits on).
      auto progress = [&] {
        std::vector<std::string> seen = navigations->events;
        for (const HttpServer* server : {&pages, &assets}) {
          for (const auto& request : server->requests()) {
            seen.push_back((server == &pages ? "pages " : "assets ") + request.method + " " +
                           request.path);
          }
        }
        return ::testing::PrintToString(seen);
      };
      ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > 0; }, kBound))
          << progress();
      ASSERT_TRUE(navigations->errors.empty()) << progress();
      EXPECT_EQ(webView->title(), "P");
      // One navigation for the delegate, however often the engine issued it.
      EXPECT_EQ(std::count(navigations->events.begin(), navigations->events.end(), "commit"), 1)
          << ::testing::PrintToString(navigations->events);
      std::optional<os::Value> seen;
      webView->evaluateJavaScript(
          "[String(window.fromAssets), getComputedStyle(document.body).marginLeft]",
          [&](os::Value value, os::ErrorPtr) { seen = value; });
      ASSERT_TRUE(os::testing::runMainUntil([&] { return seen.has_value(); }, kBound));
      EXPECT_EQ(*seen, os::Value::array({os::Value("undefined"), os::Value("8px")}));
      ASSERT_TRUE(
          os::testing::runMainUntil([&] { return !pages.requestsTo("/boot").empty(); }, kBound));
      // The page asks for the script again: it runs where the host is trusted.
      webView->evaluateJavaScript("var s = document.createElement('script'); s.src = '" +
                                  assetsBase + "/s.js'; document.head.appendChild(s); " + post +
                                  "('asked');");
      std::vector<std::string> bodies;
      ASSERT_TRUE(os::testing::runMainUntil(
          [&] {
            bodies.clear();
            for (const auto& message : handler->messages) bodies.push_back(message->body().str());
            const bool asked = std::count(bodies.begin(), bodies.end(), "asked") == 1;
            return asked &&
                   (!assetsTrusted || std::count(bodies.begin(), bodies.end(), "script") == 1);
          },
          kBound))
          << ::testing::PrintToString(bodies);
      EXPECT_EQ(bodies.front(), "boot");
      EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "boot"), 1);
      // The frame's document may come after the certificate was allowed.
      if (!assetsTrusted) {
        EXPECT_EQ(bodies, (std::vector<std::string>{"boot", "asked"}));
      }
      EXPECT_EQ(pages.requestsTo("/boot").size(), 1u);
      EXPECT_EQ(pages.requestsTo("/p").size(), fromHTMLString ? 0u : 1u);
      if (!assetsTrusted) {
        EXPECT_EQ(assets.requestCount(), 0u);
      }
    }
    os::security::TrustedRoots::uninstall(assetsAuthority);
  }
  os::security::TrustedRoots::uninstall(pagesAuthority);
  expectResponsive("next");
}

// A document whose certificate the device no longer trusts, committed by the
// engine all the same (it was allowed that certificate before and can't
// forget it), fails its load and says nothing to native code: none of its
// messages reaches a handler, and it is replaced at once by an empty
// document, so its timers and fetches stop.
TEST_P(EngineOnlyTest, ADocumentRefusedAtItsCommitSaysNothingAndStops) {
  HttpServer secure(HttpServer::Options{.tls = true});
  ASSERT_TRUE(secure.start());
  const std::string post = "window.webkit.messageHandlers.eventComplete.postMessage";
  // Each load on a connection of its own (see TLSTrustFollows...).
  secure.on("GET", "/quiet", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<title>quiet</title>", "text/html").header("Connection", "close");
  });
  secure.on("GET", "/game", [post](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<title>game</title><script>" + post +
                            "('login'); setInterval(function () { " + post +
                            "('pay'); fetch('/beacon'); }, 20);</script>",
                        "text/html")
        .header("Connection", "close");
  });
  secure.on("GET", "/beacon", [](const HttpRequestRecord&) {
    return HttpResponse(200, "", "text/plain").header("Connection", "close");
  });
  os::Data authority = authorityOf(secure);
  ASSERT_TRUE(os::security::TrustedRoots::install(authority));
  // The engine is allowed the host's certificate, then the view shows a page
  // of the plain server.
  webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url("/quiet"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->finished == 1; }, kBound))
      << ::testing::PrintToString(navigations->events);
  load("/b");
  ASSERT_EQ(navigations->finished, 2u);
  os::security::TrustedRoots::uninstall(authority);

  const std::size_t ended = navigations->ended();
  webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url("/game"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > ended; }, kBound));
  ASSERT_FALSE(navigations->errors.empty());
  EXPECT_EQ(navigations->errors.back()->code(), os::net::kURLErrorServerCertificateUntrusted);
  EXPECT_EQ(navigations->events.back(),
            "fail provisional " + std::to_string(os::net::kURLErrorServerCertificateUntrusted));
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/b"));
  // Replaced: evaluations run in the empty document, never in the refused one.
  EXPECT_TRUE(answers("location.href", os::Value("about:blank")));
  const std::size_t beacons = secure.requestsTo("/beacon").size();
  // The view's reload loads its current page again, not the empty document.
  webView->reload();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->finished == 3; }, kBound))
      << ::testing::PrintToString(navigations->events);
  EXPECT_TRUE(answersTitle("B"));
  expectResponsive("next");
  EXPECT_EQ(messageCount(), 1u) << handler->messages.front()->body().str();
  EXPECT_EQ(secure.requestsTo("/beacon").size(), beacons);
}

// A frame of an origin whose certificate the engine was allowed before and
// the device no longer trusts, inside a trusted page, is cut off as the main
// frame's document is. Withdrawn before the page loads: the frame's
// navigation is refused and nothing of the page reaches that server (the
// frame's document, the page's own fetch, beacon and image). Withdrawn while
// the frame runs: from its next request on its messages are dropped (counted
// in a log line) and once the engine blocks the origin its server hears
// nothing more of it.
TEST_P(EngineOnlyTest, AFrameOfAnOriginTheDeviceNoLongerTrustsIsCutOff) {
  // The page's clock is read by an evaluation while the engine blocks the
  // frame's loads: on a busy machine that took longer than the engine's 10 s
  // bound (its completion then hears a time-out), which is not what this
  // test is about.
  EngineLimits limits = engineLimits();
  limits.evaluationTimeout = kBound;
  setEngineLimits(limits);
  HttpServer secure(HttpServer::Options{.tls = true});
  ASSERT_TRUE(secure.start());
  // The pages hold their handler for their life: the frame's messages are
  // told by the handler the relay script marked.
  const std::string hold = "var handler = window.webkit.messageHandlers.eventComplete; ";
  const std::string post = "handler.postMessage";
  secure.on("GET", "/quiet", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<title>quiet</title>", "text/html").header("Connection", "close");
  });
  // Every 20 ms the frame posts, sends a beacon and fetches, each request
  // stamped with the page's clock.
  secure.on("GET", "/frame", [hold, post](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>" + hold + post +
                            "('frame'); setInterval(function () { var t = Date.now(); " + post +
                            "('tick'); navigator.sendBeacon('/beacon?t=' + t); fetch('/timer?t=' "
                            "+ t).catch(function () {}); }, 20);</script>",
                        "text/html")
        .header("Connection", "close");
  });
  for (const char* method : {"GET", "POST"}) {
    for (const char* path : {"/asset", "/beacon", "/timer"}) {
      secure.on(method, path, [](const HttpRequestRecord&) {
        return HttpResponse(200, "", "text/plain")
            .header("Access-Control-Allow-Origin", "*")
            .header("Connection", "close");
      });
    }
  }
  server.on("GET", "/page", [&](const HttpRequestRecord&) {
    return HttpResponse(
        200,
        "<title>page</title><iframe src='" + secure.url("/frame") + "'></iframe><script>fetch('" +
            secure.url("/asset?fetch") + "').catch(function () {}); navigator.sendBeacon('" +
            secure.url("/asset?beacon") + "'); new Image().src = '" + secure.url("/asset?image") +
            "'; " + hold + "var alive = 0; setInterval(function () { " + post +
            "('alive ' + ++alive); }, 20);</script>",
        "text/html");
  });
  os::Data authority = authorityOf(secure);
  ASSERT_TRUE(os::security::TrustedRoots::install(authority));
  // The engine is allowed the origin's certificate.
  webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url("/quiet"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->finished == 1; }, kBound))
      << ::testing::PrintToString(navigations->events);

  {
    SCOPED_TRACE("withdrawn before the page loads");
    os::security::TrustedRoots::uninstall(authority);
    os::testing::LogCapture log;
    secure.clearRequests();
    handler->messages.clear();
    load("/page");
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return log.contains("navigation to " + secure.url("/frame") + " refused"); },
        kBound));
    ASSERT_TRUE(livesOn(25));
    EXPECT_EQ(count("frame") + count("tick"), 0);
    EXPECT_EQ(secure.requestCount(), 0u);
  }
  {
    SCOPED_TRACE("withdrawn while the frame runs");
    ASSERT_TRUE(os::security::TrustedRoots::install(authority));
    handler->messages.clear();
    load("/page");
    ASSERT_TRUE(os::testing::runMainUntil([&] { return count("tick") >= 3; }, kBound));
    os::testing::LogCapture log;
    os::security::TrustedRoots::uninstall(authority);
    const std::string origin = "127.0.0.1:" + std::to_string(secure.port());
    auto blocked = [&] {
      const auto lines = log.lines();
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("the engine blocks the page's loads at ") != std::string::npos &&
               (line + ",").find(origin + ",") != std::string::npos;
      });
    };
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] {
          return log.contains("messages of frames the device doesn't trust now dropped") &&
                 blocked();
        },
        kBound));
    // What the frame posted before its messages were dropped has come
    // before the page's next message.
    std::optional<os::Value> cutoff;
    os::ErrorPtr cutoffError;
    webView->evaluateJavaScript(post + "('marker'); Date.now()",
                                [&](os::Value value, os::ErrorPtr error) {
                                  cutoff = value;
                                  cutoffError = error;
                                });
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return cutoff.has_value() && count("marker") == 1; }, kBound));
    ASSERT_TRUE(cutoff->isNumber()) << (cutoffError ? cutoffError->description() : "no error");
    // The main frame's messages pass a frame's waiting ones: a few of the
    // page's own later, the frame's waiting before the cut-off are through.
    ASSERT_TRUE(livesOn(3));
    const long ticks = count("tick");
    ASSERT_TRUE(livesOn(25));
    EXPECT_EQ(count("tick"), ticks);
    for (const HttpRequestRecord& request : secure.requests()) {
      if (request.query.rfind("t=", 0) != 0) continue;
      EXPECT_LE(std::stod(request.query.substr(2)), cutoff->doubleValue()) << request.path;
    }
    bool counted = false;
    for (const std::string& line : log.lines()) {
      std::size_t at = line.find("web engine: ");
      if (at == std::string::npos ||
          line.find("messages of frames the device") == std::string::npos)
        continue;
      counted = std::stoul(line.substr(at + 12)) >= 1;
    }
    EXPECT_TRUE(counted) << ::testing::PrintToString(log.lines());
  }
  expectResponsive("next");
}

// A frame's children are judged by the origin their documents run with,
// never by their addresses: an about:blank, srcdoc or blob: child runs with
// the frame's origin and comes with it, a data: child with an opaque one and
// is never heard. Once the device no longer trusts the frame's origin, its
// children are as silent as the frame itself.
TEST_P(EngineOnlyTest, AFramesChildrenAreJudgedByTheOriginTheyRunWith) {
  HttpServer secure(HttpServer::Options{.tls = true});
  ASSERT_TRUE(secure.start());
  secure.on("GET", "/quiet", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<title>quiet</title>", "text/html").header("Connection", "close");
  });
  // Every 50 ms the frame makes a child of each kind, which posts its kind
  // (the frame posts into its about:blank child, which has no script). A
  // child goes a second after it has loaded (its message posted), so a
  // child slow to load on a busy machine is heard all the same; at most
  // three of a kind at a time.
  secure.on("GET", "/frame", [](const HttpRequestRecord&) {
    return HttpResponse(
               200,
               "<script>var html = function (kind) { return '<script>window.webkit.messageHandlers"
               ".eventComplete.postMessage(\"' + kind + '\")</' + 'script>'; };"
               "function child(kind, set) {"
               " if (document.querySelectorAll('iframe.' + kind).length >= 3) return;"
               " var f = document.createElement('iframe'); f.className = kind; set(f);"
               " f.addEventListener('load', function () {"
               " setTimeout(function () { f.remove(); }, 1000); });"
               " document.body.appendChild(f); }"
               "setInterval(function () {"
               " child('srcdoc', function (f) { f.srcdoc = html('srcdoc'); });"
               " child('data', function (f) {"
               " f.src = 'data:text/html,' + encodeURIComponent(html('data')); });"
               " child('blob', function (f) { f.src = URL.createObjectURL(new Blob([html('blob')],"
               " {type: 'text/html'})); });"
               " child('blank', function (f) { f.src = 'about:blank'; f.onload = function () { try "
               "{"
               " f.contentWindow.webkit.messageHandlers.eventComplete.postMessage('blank');"
               " } catch (e) {} }; });"
               "}, 50);</script><body></body>",
               "text/html")
        .header("Connection", "close");
  });
  server.on("GET", "/page", [&](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<title>page</title><iframe src='" + secure.url("/frame") +
                            "'></iframe><script>var handler = window.webkit.messageHandlers"
                            ".eventComplete; var alive = 0; setInterval(function () { "
                            "handler.postMessage('alive ' + ++alive); }, 20);</script>",
                        "text/html");
  });
  const char* kinds[] = {"srcdoc", "blob", "blank", "data"};
  auto children = [&] {
    long all = 0;
    for (const char* kind : kinds) all += count(kind);
    return all;
  };
  os::Data authority = authorityOf(secure);
  ASSERT_TRUE(os::security::TrustedRoots::install(authority));
  // The engine is allowed the origin's certificate.
  webView->loadRequest(os::net::URLRequest(os::URL::parse(secure.url("/quiet"))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->finished == 1; }, kBound))
      << ::testing::PrintToString(navigations->events);
  handler->messages.clear();
  load("/page");
  {
    SCOPED_TRACE("trusted");
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return count("srcdoc") >= 3 && count("blob") >= 3 && count("blank") >= 3; }, kBound))
        << count("srcdoc") << " " << count("blob") << " " << count("blank");
    const SecurityOrigin frameOrigin = SecurityOrigin::of(os::URL::parse(secure.url("/")));
    for (const auto& message : handler->messages) {
      const std::string body = message->body().str();
      if (body.rfind("alive", 0) == 0) continue;
      SCOPED_TRACE(body);
      EXPECT_FALSE(message->frameInfo().mainFrame);
      EXPECT_EQ(message->frameInfo().securityOrigin, frameOrigin);
    }
    EXPECT_EQ(count("data"), 0);
  }
  {
    SCOPED_TRACE("distrusted");
    os::testing::LogCapture log;
    os::security::TrustedRoots::uninstall(authority);
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return log.contains("messages of frames the device doesn't trust now dropped"); },
        kBound));
    // Those the frame's children posted before are through once a few of
    // the page's own followed.
    ASSERT_TRUE(livesOn(3));
    const long before = children();
    ASSERT_TRUE(livesOn(50));  // a second: children made meanwhile
    EXPECT_EQ(children(), before);
    EXPECT_EQ(count("data"), 0);
  }
  expectResponsive("next");
}

// Loads the engine refuses by itself are failed loads, reported at once: a
// start page on a port the engine blocks, and a top-level data: navigation
// of the page (the page stays as it was).
TEST_P(EngineOnlyTest, LoadsTheEngineRefusesFailAtOnce) {
  webView->loadRequest(os::net::URLRequest(os::URL::parse("http://127.0.0.1:1/")));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() == 1; }, kBound));
  EXPECT_EQ(navigations->finished, 0u) << navigations->events.back();
  ASSERT_EQ(navigations->errors.size(), 1u);
  EXPECT_EQ(navigations->errors[0]->code(), kWebErrorCannotShowURL);
  EXPECT_EQ(navigations->events.back(),
            "fail provisional " + std::to_string(navigations->errors[0]->code()));
  EXPECT_FALSE(webView->isLoading());

  show("<title>stays</title>");
  navigations->events.clear();
  const std::size_t ended = navigations->ended();
  webView->evaluateJavaScript("location.href = 'data:text/html,<title>data</title>'");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() > ended; }, kBound))
      << ::testing::PrintToString(navigations->events);
  EXPECT_EQ(navigations->finished, 1u);
  EXPECT_EQ(navigations->errors.size(), 2u);
  EXPECT_EQ(navigations->errors.back()->domain(), kWebErrorDomain);
  EXPECT_FALSE(webView->isLoading());
  EXPECT_TRUE(answersTitle("stays"));
}

struct EngineErrorCase {
  const char* name;
  std::string address;
  bool byThePage;  // the page navigates there (else the view loads it)
  const char* domain;
  long code;
  std::string failingAddress = {};  // the error's address ("": the one loaded)
};

// The engine's failures reach the delegate with the platform's domain and
// code.
TEST_P(EngineOnlyTest, EngineFailuresCarryThePlatformsCodes) {
  os::testing::ClosedPort closed;
  const std::string closedAddress = closed.url("/a");
  server.on("GET", "/loop", [this](const HttpRequestRecord&) {
    return HttpResponse::redirect(server.url("/loop"));
  });
  server.on("GET", "/todata", [](const HttpRequestRecord&) {
    return HttpResponse::redirect("data:text/html,<title>data</title>");
  });
  server.on("GET", "/tojs",
            [](const HttpRequestRecord&) { return HttpResponse::redirect("javascript:alert(1)"); });
  // The engine's addresses as URLs: what a URL can't hold is escaped.
  const std::string dataAddress = "data:text/html,%3Ctitle%3Edata%3C/title%3E";
  os::testing::HttpFault hangUp;
  hangUp.closeWithoutAnswer = true;
  server.setFault("/hangup", hangUp);
  const std::vector<EngineErrorCase> cases = {
      {"a top-level data: navigation", "data:text/html,<title>data</title>", true, kWebErrorDomain,
       kWebErrorFrameLoadInterruptedByPolicyChange, dataAddress},
      {"a redirect to data:", server.url("/todata"), false, "NSURLErrorDomain",
       os::net::kURLErrorUnsupportedURL, dataAddress},
      {"a redirect to javascript:", server.url("/tojs"), false, "NSURLErrorDomain",
       os::net::kURLErrorUnsupportedURL, "javascript:alert(1)"},
      {"the page's redirect to javascript:", server.url("/tojs"), true, "NSURLErrorDomain",
       os::net::kURLErrorUnsupportedURL, "javascript:alert(1)"},
      {"a port nobody listens on", closedAddress, false, "NSURLErrorDomain",
       os::net::kURLErrorCannotConnectToHost},
      {"a host that doesn't exist", "http://nowhere.invalid/", false, "NSURLErrorDomain",
       os::net::kURLErrorCannotFindHost},
      {"endless redirects", server.url("/loop"), false, "NSURLErrorDomain",
       os::net::kURLErrorHTTPTooManyRedirects},
      {"a connection closed without an answer", server.url("/hangup"), false, "NSURLErrorDomain",
       os::net::kURLErrorNetworkConnectionLost},
  };
  for (const EngineErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    show("<title>before</title>");
    const std::size_t errors = navigations->errors.size();
    const std::size_t actions = navigations->actions.size();
    if (c.byThePage) {
      webView->evaluateJavaScript("location.href = '" + c.address + "'");
    } else {
      webView->loadRequest(os::net::URLRequest(os::URL::parse(c.address)));
    }
    ASSERT_TRUE(
        os::testing::runMainUntil([&] { return navigations->errors.size() > errors; }, kBound));
    const os::ErrorPtr& error = navigations->errors.back();
    EXPECT_EQ(error->domain(), c.domain) << error->localizedDescription();
    EXPECT_EQ(error->code(), c.code) << error->localizedDescription();
    const std::string failing = c.failingAddress.empty() ? c.address : c.failingAddress;
    EXPECT_EQ(error->userInfo()[os::kURLErrorFailingURLStringErrorKey], os::Value(failing));
    // The delegate was asked with the address, as the page wrote it.
    ASSERT_GT(navigations->actions.size(), actions);
    const os::URLPtr& asked = navigations->actions[actions]->request().URL();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->absoluteString(),
              c.byThePage && c.address.rfind("data:", 0) == 0 ? dataAddress : c.address);
  }
}

// A navigation whose server redirects it to data: or about:blank is refused
// by the engine after it committed an empty document at the redirected
// address in place of the page: the view reports what it shows, that
// document's commit and the navigation's failure after it, for the page's
// own navigation as for the view's load.
TEST_P(EngineOnlyTest, ARedirectTheEngineRefusesReportsTheEmptyDocumentItShows) {
  server.on("GET", "/todata", [](const HttpRequestRecord&) {
    return HttpResponse::redirect("data:text/html,<title>data</title>");
  });
  server.on("GET", "/toblank",
            [](const HttpRequestRecord&) { return HttpResponse::redirect("about:blank"); });
  for (bool byThePage : {true, false}) {
    for (const char* path : {"/todata", "/toblank"}) {
      SCOPED_TRACE(std::string(byThePage ? "the page's navigation to " : "the view's load of ") +
                   path);
      load("/a");
      ASSERT_EQ(webView->title(), "A");
      navigations->events.clear();
      const std::size_t errors = navigations->errors.size();
      if (byThePage) {
        webView->evaluateJavaScript("location.href = '" + std::string(path) + "'");
      } else {
        webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url(path))));
      }
      ASSERT_TRUE(
          os::testing::runMainUntil([&] { return navigations->errors.size() > errors; }, kBound));
      EXPECT_EQ(
          navigations->events,
          (std::vector<std::string>{"start", "commit",
                                    "fail " + std::to_string(os::net::kURLErrorUnsupportedURL)}));
      ASSERT_TRUE(webView->URL());
      EXPECT_EQ(webView->URL()->absoluteString(), server.url(path));
      EXPECT_EQ(webView->title(), "");
      EXPECT_TRUE(answers("location.href", os::Value(server.url(path))));
    }
  }
}

struct TerminationCase {
  const char* name;
  enum { Handles, DelegateDefault, NoDelegate } delegate;
};

// A web process that ends after the page loaded (here killed, as a crash
// would end it): the delegate hears it and evaluations fail with the
// terminated error until the next load; without a delegate that handles it
// the view loads its page again.
TEST_P(EngineOnlyTest, AnEndedWebProcessIsHeardAndTheViewReloads) {
  const std::vector<TerminationCase> cases = {
      {"the delegate handles it", TerminationCase::Handles},
      {"the delegate's default", TerminationCase::DelegateDefault},
      {"no delegate", TerminationCase::NoDelegate},
  };
  for (const TerminationCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto delegate = std::make_shared<Navigations>();
    delegate->handlesTermination = c.delegate == TerminationCase::Handles;
    webView = WebView::make({{0, 0}, {100, 80}}, configuration);  // a fresh view per case
    webView->setNavigationDelegate(delegate);
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/a"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 1; }, kBound));
    if (c.delegate == TerminationCase::NoDelegate) webView->setNavigationDelegate({});
    ASSERT_GT(os::testing::killWebProcesses(), 0u);
    if (c.delegate != TerminationCase::NoDelegate) {
      ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->terminations == 1; }, kBound));
    }
    if (c.delegate == TerminationCase::Handles) {
      std::optional<os::ErrorPtr> outcome;
      webView->evaluateJavaScript("document.title",
                                  [&](os::Value, os::ErrorPtr error) { outcome = error; });
      ASSERT_TRUE(os::testing::runMainUntil([&] { return outcome.has_value(); }, kBound));
      ASSERT_TRUE(*outcome);
      EXPECT_EQ((*outcome)->domain(), kWebErrorDomain);
      EXPECT_EQ((*outcome)->code(), kWebErrorWebContentProcessTerminated);
      EXPECT_FALSE(webView->isLoading());  // nothing loads by itself
      webView->reload();
    }
    if (c.delegate == TerminationCase::DelegateDefault) {
      EXPECT_EQ(delegate->events,
                (std::vector<std::string>{"start", "commit", "finish", "terminated"}));
    }
    // Loaded again (without a delegate, by itself), in a new web process: it
    // answers.
    ASSERT_TRUE(answersTitle("A"));
  }
}

TEST_P(EngineOnlyTest, ACrashedWebProcessFailsTheNavigation) {
  serveEndlessPage(server);
  webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/slow"))));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        return server.requestsHeldAtStep("/slow") >= 1 && !os::testing::webProcesses().empty();
      },
      kBound));
  os::testing::killWebProcesses();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return navigations->ended() == 1; }, kBound));
  ASSERT_EQ(navigations->errors.size(), 1u);
  EXPECT_EQ(navigations->errors[0]->domain(), kWebErrorDomain);
  EXPECT_EQ(navigations->errors[0]->code(), kWebErrorWebContentProcessTerminated);
  server.releaseStep("/slow", 10);
  expectResponsive("next");
}

}  // namespace
}  // namespace os::web
