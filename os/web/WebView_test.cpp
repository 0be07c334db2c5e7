/*
 * Drives a web view against a local HTTP server and compares what comes out of it: the order of
 * delegate calls, the page's state, the messages handlers receive and the requests the server saw.
 * The fixture builds the server, configuration, view and recording delegate before each test, and
 * its load() runs the main queue until the delegate has heard one more finish or failure. Tests
 * that play the page's part call webView->page() directly instead of running a script in a
 * document. Answers that arrive on a later turn need the main queue run before they are checked.
 */
#include "os/web/WebView.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"

namespace os::web {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

os::net::URLRequest loadRequest(const std::string& address) {
  return os::net::URLRequest(os::URL::parse(address));
}

class RecordingHandler : public ScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(const UserContentControllerPtr& controller,
                                                     const ScriptMessagePtr& message) override {
    controllers.push_back(controller.get());  // not held: the controller holds this handler
    messages.push_back(message);
  }
  // Runs parallel to messages: entry i is the controller that delivered message i. The pointers
  // are for comparing, not for use after the controller is gone.
  std::vector<UserContentController*> controllers;
  std::vector<ScriptMessagePtr> messages;
};

// Records every navigation event as a line; decisions can be set or held.
class RecordingNavigationDelegate : public NavigationDelegate {
 public:
  void webView_decidePolicyForNavigationAction(
      const WebViewPtr&, const NavigationActionPtr& action,
      std::function<void(NavigationActionPolicy)> decisionHandler) override {
    // The number at the end is the navigation type's enum value. The tests expect -1 for
    // loadRequest, 0 for a page's plain navigate and 2 for goBack.
    events.push_back("action " + action->request().URL()->absoluteString() + " " +
                     std::to_string(static_cast<int>(action->navigationType())));
    actions.push_back(action);
    // A held decision leaves the load waiting until the test calls the stored function. Otherwise
    // the answer is given inside this call, which is what lets page.navigate() answer true at
    // once.
    if (holdActions) {
      held.push_back(std::move(decisionHandler));
    } else {
      decisionHandler(actionPolicy);
    }
  }
  void webView_decidePolicyForNavigationResponse(
      const WebViewPtr&, const NavigationResponsePtr& response,
      std::function<void(NavigationResponsePolicy)> decisionHandler) override {
    auto http = os::net::asHTTPResponse(response->response());
    // Status 0 stands for a response that is not an HTTP one.
    events.push_back("response " + std::to_string(http ? http->statusCode() : 0));
    decisionHandler(responsePolicy);
  }
  void webView_didStartProvisionalNavigation(const WebViewPtr&, const NavigationPtr& n) override {
    events.push_back("start");
    navigations.push_back(n);
  }
  void webView_didCommitNavigation(const WebViewPtr&, const NavigationPtr& n) override {
    events.push_back("commit");
    navigations.push_back(n);
  }
  void webView_didFinishNavigation(const WebViewPtr&, const NavigationPtr& n) override {
    events.push_back("finish");
    navigations.push_back(n);
    ++finished;
  }
  void webView_didFailNavigation(const WebViewPtr&, const NavigationPtr& n,
                                 const os::ErrorPtr& error) override {
    events.push_back("fail " + std::to_string(error->code()));
    navigations.push_back(n);
    errors.push_back(error);
  }
  void webView_didFailProvisionalNavigation(const WebViewPtr&, const NavigationPtr& n,
                                            const os::ErrorPtr& error) override {
    events.push_back("fail provisional " + std::to_string(error->code()));
    navigations.push_back(n);
    errors.push_back(error);
  }

  bool done() const { return finished > 0 || !errors.empty(); }

  // Both policies are read when the view asks, so a test can change them between two loads of the
  // same view.
  NavigationActionPolicy actionPolicy = NavigationActionPolicy::Allow;
  NavigationResponsePolicy responsePolicy = NavigationResponsePolicy::Allow;
  bool holdActions = false;
  std::vector<std::function<void(NavigationActionPolicy)>> held;
  std::vector<std::string> events;
  std::vector<NavigationActionPtr> actions;
  // Filled by start, commit, finish and both kinds of failure, but not by the two policy calls: a
  // load that succeeds adds three entries.
  std::vector<NavigationPtr> navigations;
  std::vector<os::ErrorPtr> errors;
  // Counts over the whole test and is not cleared with events, so a test that has already loaded
  // two pages waits for 3.
  int finished = 0;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    // The title has upper-case tags, outer spaces and an entity. Tests read it back as "The &
    // Game", so the tag match must ignore case, the spaces must be trimmed and the entity decoded.
    server.on("GET", "/game", [](const HttpRequestRecord&) {
      return HttpResponse(
          200, "<html><head><TITLE> The &amp; Game </TITLE></head><body>hi</body></html>",
          "text/html; charset=utf-8");
    });
    server.on("GET", "/other", [](const HttpRequestRecord&) {
      return HttpResponse(200, "<title>Other</title>", "text/html");
    });
    configuration = WebViewConfiguration::make();
    handler = std::make_shared<RecordingHandler>();
    // Registered on the test's own configuration before the view is made. The view keeps a copy
    // that shares this controller, so the page's messages still arrive here.
    configuration->userContentController()->addScriptMessageHandler(handler, "eventComplete");
    webView = WebView::make({{0, 0}, {320, 480}}, configuration);
    delegate = std::make_shared<RecordingNavigationDelegate>();
    webView->setNavigationDelegate(delegate);
  }

  // Loads and waits until the load finished or failed.
  NavigationPtr load(const std::string& address) {
    // Taken before the request is made, since a test may load several pages: after one finished
    // load this is 1 and the wait ends at 2. A load refused by the action policy raises neither
    // count, so a test of that has to call loadRequest itself.
    std::size_t before = delegate->finished + delegate->errors.size();
    NavigationPtr navigation = webView->loadRequest(loadRequest(address));
    EXPECT_TRUE(os::testing::runMainUntil(
        [&] { return delegate->finished + delegate->errors.size() > before; }));
    return navigation;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the delegate and the web
  // view before the server they talk to.
  HttpServer server;
  WebViewConfigurationPtr configuration;
  std::shared_ptr<RecordingHandler> handler;
  WebViewPtr webView;
  std::shared_ptr<RecordingNavigationDelegate> delegate;
};

TEST_F(WebViewTest, PageMessagesReachTheHandlerAddedUnderTheirName) {
  Page& page = webView->page();
  // The body is passed on as it was posted: JSON text stays a string and is read back with str(),
  // while the dictionary on the next line is read by key.
  EXPECT_TRUE(page.postMessage("eventComplete", "{\"action\":\"login\"}"));
  EXPECT_TRUE(page.postMessage("eventComplete", os::Value::dict({{"action", "pay"}})));
  // No handler has this name, so the post answers false and the message count below stays at two.
  EXPECT_FALSE(page.postMessage("otherName", "ignored"));

  ASSERT_EQ(handler->messages.size(), 2u);
  EXPECT_EQ(handler->messages[0]->name(), "eventComplete");
  EXPECT_EQ(handler->messages[0]->body().str(), "{\"action\":\"login\"}");
  EXPECT_EQ(handler->messages[0]->webView(), webView);
  EXPECT_TRUE(handler->messages[0]->frameInfo().mainFrame);
  EXPECT_EQ(handler->messages[1]->body()["action"].str(), "pay");
  EXPECT_EQ(handler->controllers[0], configuration->userContentController().get());

  // The web view keeps a copy of the configuration sharing the controller,
  // so a handler added later through it is reached too.
  auto late = std::make_shared<RecordingHandler>();
  EXPECT_TRUE(
      webView->configuration()->userContentController()->addScriptMessageHandler(late, "late"));
  EXPECT_TRUE(page.postMessage("late", 1));
  EXPECT_EQ(late->messages.size(), 1u);
}

// Arrays, dictionaries and sets in turn, `depth` containers deep.
os::Value nestedBody(std::size_t depth) {
  // Wraps the text from the inside out, and the text itself adds no level: depth 2 gives a
  // dictionary whose "next" is an array holding the text, and depth 0 gives the bare text.
  os::Value v = os::Value("core");
  for (std::size_t level = 0; level < depth; ++level) {
    // With the three kinds in turn, a depth count that overlooked one of them would come out too
    // low: 513 levels are made of 171 of each.
    switch (level % 3) {
      case 0:
        v = os::Value::array({v});
        break;
      case 1:
        v = os::Value::dict({{"next", v}});
        break;
      default:
        v = os::Value::set({v});
        break;
    }
  }
  return v;
}

// The page side refuses a body nested deeper than the bridge's JSON reader
// takes text (512 levels): it is dropped and logged, and no handler walks
// it level by level.
TEST_F(WebViewTest, PageMessagesNestedTooDeepAreDroppedAndLogged) {
  ASSERT_EQ(Page::kMaxMessageNesting, 512u);
  Page& page = webView->page();
  struct Case {
    const char* what;
    os::Value body;
    bool delivered;
  };
  // The array holds a second array that holds the first, so a full walk would never end. The depth
  // check has to give up once it is past the limit instead of measuring the whole body.
  os::MutableArray cyclic;
  cyclic.add(os::Value::array({cyclic.value()}));
  const Case cases[] = {
      {"512 levels", nestedBody(512), true},
      {"513 levels", nestedBody(513), false},
      {"100,000 levels", nestedBody(100000), false},
      {"a body that holds itself", cyclic.value(), false},
      {"a flat text", os::Value("{\"action\":\"login\"}"), true},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so that a drop logged by an earlier case cannot satisfy the
    // check of this one.
    os::testing::LogCapture log;
    std::size_t before = handler->messages.size();
    EXPECT_EQ(page.postMessage("eventComplete", c.body), c.delivered) << c.what;
    EXPECT_EQ(handler->messages.size(), before + (c.delivered ? 1 : 0)) << c.what;
    EXPECT_EQ(log.contains("Page: message to \"eventComplete\" dropped: its body is nested "
                           "deeper than 512 levels"),
              !c.delivered)
        << c.what;
  }
  cyclic.removeAll();  // breaks the cycle
  // Two of the five bodies got through, the one of exactly 512 levels and the flat text, which
  // shows that the limit itself is still allowed.
  ASSERT_EQ(handler->messages.size(), 2u);
  EXPECT_EQ(handler->messages[0]->body().nestingDepth(1000), 512u);
}

TEST_F(WebViewTest, HandlersAreHeldStronglyUntilRemoved) {
  auto controller = configuration->userContentController();
  auto second = std::make_shared<RecordingHandler>();
  EXPECT_FALSE(controller->addScriptMessageHandler(second, "eventComplete"));  // taken
  // An empty name and a null handler are refused as well. The refusals leave the first handler
  // registered, which the weak pointer check below depends on.
  EXPECT_FALSE(controller->addScriptMessageHandler(second, ""));
  EXPECT_FALSE(controller->addScriptMessageHandler(nullptr, "x"));

  std::weak_ptr<RecordingHandler> weak = handler;
  // Gives up the fixture's own reference, so the controller's is the one being tested. The
  // fixture's handler is null for the rest of this test.
  handler.reset();
  EXPECT_FALSE(weak.expired());  // the controller keeps it alive
  controller->removeScriptMessageHandlerForName("eventComplete");
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(webView->page().postMessage("eventComplete", "x"));
}

TEST_F(WebViewTest, EvaluatedScriptsAreRecordedInOrderAndAnswered) {
  Page& page = webView->page();
  // Answers come from three places here: a fixed value, a fixed failure and a responder. A script
  // that none of them covers completes with a nil result and no error, as outcomes[0] shows.
  page.answerScript("1+1", 2);
  page.failScript("broken()", os::Error::withDescription("WKErrorDomain", 4,
                                                         "A JavaScript exception occurred"));
  page.setScriptResponder([](const std::string& script) -> std::optional<ScriptAnswer> {
    if (script.rfind("echo:", 0) == 0) return ScriptAnswer::value(script.substr(5));
    // An empty optional means the responder has no answer for this script; it is not an answer of
    // nil.
    return std::nullopt;
  });
  std::vector<std::string> hooked;
  page.setEvaluationHook([&](const std::string& script) { hooked.push_back(script); });

  struct Outcome {
    os::Value result;
    os::ErrorPtr error;
    bool called = false;
  };
  // Sized before the scripts are sent, because each completion writes to its own index later. The
  // index is captured by value, as the loop is over by the time the completions run.
  std::vector<Outcome> outcomes(4);
  const std::vector<std::string> scripts = {"CallbackFromIOS('{\"action\":\"loginNotify\"}')",
                                            "1+1", "broken()", "echo:hello"};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    webView->evaluateJavaScript(scripts[i], [&outcomes, i](os::Value result, os::ErrorPtr error) {
      outcomes[i] = {result, error, true};
    });
  }
  webView->evaluateJavaScript("noCompletion()");
  // Recorded at once, even with no page loaded; answered on the next turn.
  EXPECT_EQ(page.evaluatedScripts().size(), 5u);
  EXPECT_EQ(page.evaluatedScripts()[0], scripts[0]);
  EXPECT_EQ(page.lastEvaluatedScript(), "noCompletion()");
  EXPECT_FALSE(outcomes[0].called);

  os::testing::runUntilIdle();
  for (const auto& o : outcomes) EXPECT_TRUE(o.called);
  EXPECT_TRUE(outcomes[0].result.isNil());
  EXPECT_EQ(outcomes[0].error, nullptr);
  EXPECT_EQ(outcomes[1].result.asInt(), 2);
  EXPECT_TRUE(outcomes[2].result.isNil());
  ASSERT_NE(outcomes[2].error, nullptr);
  EXPECT_EQ(outcomes[2].error->code(), 4);
  EXPECT_EQ(outcomes[3].result.str(), "hello");
  EXPECT_EQ(hooked, (std::vector<std::string>{scripts[0], "1+1", "broken()", "echo:hello",
                                              "noCompletion()"}));

  page.clearEvaluatedScripts();
  EXPECT_TRUE(page.evaluatedScripts().empty());
  EXPECT_EQ(page.lastEvaluatedScript(), "");
}

TEST_F(WebViewTest, SuccessfulLoadFinishesWithBodyAndTitle) {
  webView->setCustomUserAgent("GameHost/1.0");
  EXPECT_EQ(webView->URL(), nullptr);
  EXPECT_EQ(webView->estimatedProgress(), 0);
  NavigationPtr navigation = load(server.url("/game"));

  // Each policy is asked before the step it can prevent: the action before the start, the response
  // before the commit.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"action " + server.url("/game") + " -1", "start",
                                      "response 200", "commit", "finish"}));
  // Compares pointers: start, commit and finish must hand over the very object that loadRequest
  // returned, so an app can tell its loads apart.
  for (const auto& n : delegate->navigations) EXPECT_EQ(n, navigation);
  EXPECT_EQ(webView->title(), "The & Game");
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/game"));
  EXPECT_FALSE(webView->isLoading());
  EXPECT_EQ(webView->estimatedProgress(), 1.0);
  EXPECT_FALSE(webView->canGoBack());
  EXPECT_TRUE(webView->page().hasDocument());
  EXPECT_NE(webView->page().body().find("<body>hi</body>"), std::string::npos);
  auto request = server.lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->header("User-Agent"), "GameHost/1.0");

  // The built-in answers read the document and the agent.
  std::string title, agent;
  // The completion runs on a later turn, so both strings are still empty until runUntilIdle below
  // has returned.
  webView->evaluateJavaScript("document.title",
                              [&](os::Value v, os::ErrorPtr) { title = v.str(); });
  webView->evaluateJavaScript("navigator.userAgent;",
                              [&](os::Value v, os::ErrorPtr) { agent = v.str(); });
  os::testing::runUntilIdle();
  EXPECT_EQ(title, "The & Game");
  EXPECT_EQ(agent, "GameHost/1.0");
}

TEST_F(WebViewTest, FailedLoadsAreFailedProvisionalNavigations) {
  // Starting this server yields a real port, and once it is stopped nothing listens there, so
  // connecting to the address is refused.
  HttpServer closed;
  ASSERT_TRUE(closed.start());
  std::string refused = closed.url("/game");
  closed.stop();

  struct Case {
    std::string address;
    std::int64_t code;
  };
  // The second address has a scheme the loader does not support. It still passes through the
  // action and the start before it fails, so both cases leave the same three events.
  for (const Case& c : {Case{refused, os::net::kURLErrorCannotConnectToHost},
                        Case{"vedizejsbridge://onBack", os::net::kURLErrorUnsupportedURL}}) {
    SCOPED_TRACE(c.address);
    // Cleared because the sizes below are exact. load() takes its own count after this, so the
    // wait starts from 0 in both rounds.
    delegate->events.clear();
    delegate->errors.clear();
    load(c.address);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0]->domain(), os::kURLErrorDomain);
    EXPECT_EQ(delegate->errors[0]->code(), c.code);
    EXPECT_EQ(delegate->events.back(), "fail provisional " + std::to_string(c.code));
    EXPECT_EQ(delegate->events.size(), 3u);  // action, start, fail
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->URL(), nullptr);  // back to the page shown: none
    EXPECT_FALSE(webView->page().hasDocument());
  }

  // After a page was shown a failure leaves it in place.
  load(server.url("/game"));
  load(refused);
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/game"));
  EXPECT_EQ(webView->title(), "The & Game");
}

TEST_F(WebViewTest, BodyBrokenAfterTheResponseFailsTheCommittedNavigation) {
  os::testing::HttpFault fault;
  // The body is cut after 10 bytes while the response itself arrives, so the load commits first
  // and fails afterwards.
  fault.truncateAfter = 10;
  server.setFault("/game", fault);
  load(server.url("/game"));
  ASSERT_EQ(delegate->errors.size(), 1u);
  // The last line is "fail" and not "fail provisional", because the document had committed. This
  // path has no "response" line: the response policy is not asked. The code is taken from the
  // recorded error, so the test does not fix its value.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"action " + server.url("/game") + " -1", "start", "commit",
                                      "fail " + std::to_string(delegate->errors[0]->code())}));
  // The address stays that of the broken page, unlike after a provisional failure, which returns
  // to the page shown before.
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/game"));
}

TEST_F(WebViewTest, RefusedActionsLoadNothingAndRefusedResponsesFail) {
  delegate->actionPolicy = NavigationActionPolicy::Cancel;
  webView->loadRequest(loadRequest(server.url("/game")));
  // Gives a load that was wrongly started the chance to show itself; without this the checks below
  // would pass too early. A refused action brings no failure call, only the action line.
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"action " + server.url("/game") + " -1"}));
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_FALSE(webView->isLoading());

  delegate->events.clear();
  delegate->actionPolicy = NavigationActionPolicy::Allow;
  // Here the request does go out and the answer is turned down, so the load ends in an error. It
  // is still provisional, as no document was shown.
  delegate->responsePolicy = NavigationResponsePolicy::Cancel;
  load(server.url("/game"));
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->domain(), kWebErrorDomain);
  EXPECT_EQ(delegate->errors[0]->code(), kWebErrorFrameLoadInterruptedByPolicyChange);
  EXPECT_EQ(delegate->events.back(), "fail provisional 102");
  EXPECT_FALSE(webView->page().hasDocument());
}

TEST_F(WebViewTest, PageNavigationAsksThePolicyFirst) {
  load(server.url("/game"));
  delegate->events.clear();
  Page& page = webView->page();

  // Relative to the document, as a link.
  EXPECT_TRUE(page.navigate("other"));
  EXPECT_EQ(delegate->events[0], "action " + server.url("/other") + " 0");
  EXPECT_TRUE(webView->isLoading());
  // The finish from load() above is still counted, so this navigation is the second.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 2; }));
  EXPECT_EQ(webView->title(), "Other");
  EXPECT_TRUE(webView->canGoBack());

  // A decision that comes later.
  delegate->holdActions = true;
  // allowed starts as true, so a false below can only have come from the callback.
  bool decided = false, allowed = true;
  // False here means that no permission has been given yet, not that the load was refused. The
  // callback hears the actual decision when it comes.
  EXPECT_FALSE(page.navigate(server.url("/game"), NavigationType::FormSubmitted, [&](bool a) {
    decided = true;
    allowed = a;
  }));
  EXPECT_FALSE(decided);
  ASSERT_EQ(delegate->held.size(), 1u);
  delegate->held[0](NavigationActionPolicy::Cancel);
  delegate->held[0](NavigationActionPolicy::Allow);  // only the first answer counts
  EXPECT_TRUE(decided);
  EXPECT_FALSE(allowed);
  EXPECT_FALSE(webView->isLoading());
  EXPECT_FALSE(page.navigate("not a url"));
}

TEST_F(WebViewTest, BackAndForwardMoveThroughTheHistory) {
  // With an empty history there is no entry to load, and both calls answer nullptr.
  EXPECT_EQ(webView->goBack(), nullptr);
  EXPECT_EQ(webView->reload(), nullptr);
  load(server.url("/game"));
  load(server.url("/other"));
  ASSERT_TRUE(webView->canGoBack());
  EXPECT_FALSE(webView->canGoForward());

  delegate->events.clear();
  NavigationPtr back = webView->goBack();
  ASSERT_NE(back, nullptr);
  // Two finished loads came before, so going back brings the count to 3; the reload and the step
  // forward take it to 4 and 5.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 3; }));
  EXPECT_EQ(delegate->events[0], "action " + server.url("/game") + " 2");
  EXPECT_EQ(delegate->navigations.back(), back);
  EXPECT_EQ(webView->title(), "The & Game");
  EXPECT_FALSE(webView->canGoBack());
  EXPECT_TRUE(webView->canGoForward());

  ASSERT_NE(webView->reload(), nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 4; }));
  EXPECT_TRUE(webView->canGoForward());  // a reload keeps the forward entry

  ASSERT_NE(webView->goForward(), nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return delegate->finished == 5; }));
  EXPECT_EQ(webView->title(), "Other");
  // The first load, the step back and the reload each sent a request: none of them was served from
  // a document kept with the history.
  EXPECT_EQ(server.requestsTo("/game").size(), 3u);
}

TEST_F(WebViewTest, ANewerLoadReplacesAPendingOneWithoutFurtherEvents) {
  // The server's handler blocks on this promise, so the first load is sure to be unanswered when
  // the second one replaces it. The future is a shared one because a plain std::future cannot be
  // copied, and a lambda holding it could not be either.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.on("GET", "/slow", [released](const HttpRequestRecord&) {
    released.wait();
    return HttpResponse(200, "<title>Slow</title>", "text/html");
  });
  webView->loadRequest(loadRequest(server.url("/slow")));
  // The request is recorded before its handler returns, so it can be seen here while the handler
  // is still blocked.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server.requestsTo("/slow").size() == 1; }));
  EXPECT_TRUE(webView->isLoading());
  // During a load the view answers the address being loaded, although nothing of it is shown yet.
  // After stopLoading, below, it answers the shown page's address again.
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/slow"));

  load(server.url("/game"));
  release.set_value();
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_TRUE(delegate->errors.empty());
  EXPECT_EQ(webView->title(), "The & Game");

  // stopLoading ends the load in progress quietly as well.
  webView->loadRequest(loadRequest(server.url("/other")));
  os::testing::runUntilIdle();
  EXPECT_TRUE(webView->isLoading());
  webView->stopLoading();
  EXPECT_FALSE(webView->isLoading());
  EXPECT_EQ(webView->URL()->absoluteString(), server.url("/game"));
}

TEST_F(WebViewTest, AboutBlankLoadsAnEmptyDocumentWithoutTheNetwork) {
  load("about:blank");
  EXPECT_EQ(delegate->finished, 1);
  // An empty document still counts as one: hasDocument() is true with an empty body, whereas after
  // a failed first load it is false.
  EXPECT_TRUE(webView->page().hasDocument());
  EXPECT_EQ(webView->page().body(), "");
  EXPECT_EQ(webView->URL()->absoluteString(), "about:blank");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebViewTest, UserScriptsArePassedToThePage) {
  // Added through the test's configuration after the view was made. The page sees it because both
  // configurations share one controller and the scripts are not fixed when the view is created.
  configuration->userContentController()->addUserScript(
      UserScript("window.native = 1;", UserScriptInjectionTime::AtDocumentEnd, true));
  ASSERT_EQ(webView->page().userScripts().size(), 1u);
  EXPECT_EQ(webView->page().userScripts()[0].source(), "window.native = 1;");
}

TEST_F(WebViewTest, ContentSizeFromThePageLandsOnTheScrollView) {
  auto scrollView = webView->scrollView();
  ASSERT_NE(scrollView, nullptr);
  EXPECT_EQ(scrollView->superview(), webView);
  std::vector<double> observedHeights;
  scrollView->addObserver(this, "contentSize",
                          [&](os::ui::ScrollView&, const os::ui::ScrollViewChange& change) {
                            // The new size arrives as an array of width and height, so index 1 of
                            // {320, 1000} is 1000.
                            observedHeights.push_back(change.newValue[1].asDouble());
                          });
  webView->page().setContentSize({320, 1000});
  EXPECT_EQ(scrollView->contentSize().height, 1000);
  EXPECT_EQ(observedHeights, std::vector<double>{1000});
  // The fixture pointer given to addObserver is the key for removal. The observer captures a local
  // vector by reference, so it must be gone before the test returns.
  scrollView->removeObserver(this);
  webView->setFrame({{0, 0}, {200, 300}});
  // The scroll view takes its size from the web view's layout, so the pass is run here before its
  // width is checked.
  webView->layoutIfNeeded();
  EXPECT_EQ(scrollView->frame().size.width, 200);
}

// --- panels and windows ----------------------------------------------------------

class AnsweringUIDelegate : public UIDelegate {
 public:
  WebViewPtr webView_createWebViewWithConfiguration(const WebViewPtr&,
                                                    const WebViewConfigurationPtr& configuration,
                                                    const NavigationActionPtr& action,
                                                    const WindowFeatures&) override {
    // Noted before the openWindows check, so a refused window leaves its address here as well.
    openedFor = action->request().URL()->absoluteString();
    targetFrameMissing = !action->targetFrame().has_value();
    if (!openWindows) return nullptr;
    // Uses the configuration that was handed in, which gives the new view the opener's handlers.
    // The member also keeps the view alive and lets the test compare it with what the page
    // received.
    created = WebView::make({}, configuration);
    return created;
  }
  void webView_runJavaScriptAlertPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                  const FrameInfo&,
                                                  std::function<void()> completion) override {
    lines.push_back("alert " + message);
    completion();
    completion();  // a second call has no effect
  }
  void webView_runJavaScriptConfirmPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                    const FrameInfo&,
                                                    std::function<void(bool)> completion) override {
    lines.push_back("confirm " + message);
    // Kept instead of called, so the page's question stays open until the test answers it.
    pendingConfirm = std::move(completion);
  }
  void webView_runJavaScriptTextInputPanelWithPrompt(
      const WebViewPtr&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const FrameInfo&, std::function<void(std::optional<std::string>)> completion) override {
    lines.push_back("prompt " + prompt + " " + defaultText.value_or("<none>"));
    completion(defaultText.value_or("") + "!");
  }

  bool openWindows = true;
  WebViewPtr created;
  std::string openedFor;
  bool targetFrameMissing = false;
  std::vector<std::string> lines;
  std::function<void(bool)> pendingConfirm;
};

TEST_F(WebViewTest, PanelsAreAnsweredThroughTheUIDelegate) {
  Page& page = webView->page();
  // Without a UI delegate panels are dismissed at once.
  int alerts = 0;
  // An empty optional means the callback has not run, which a plain bool could not tell from the
  // answer false.
  std::optional<bool> confirmed;
  // The outer optional says whether the callback ran, the inner one whether there was any text. A
  // dismissed prompt sets the outer and leaves the inner empty.
  std::optional<std::optional<std::string>> typed;
  page.alert("hello", [&] { ++alerts; });
  page.confirm("sure?", [&](bool b) { confirmed = b; });
  page.prompt("name?", "x", [&](std::optional<std::string> s) { typed = s; });
  EXPECT_EQ(alerts, 1);
  EXPECT_EQ(confirmed, false);
  ASSERT_TRUE(typed);
  EXPECT_FALSE(*typed);

  auto ui = std::make_shared<AnsweringUIDelegate>();
  webView->setUIDelegate(ui);
  page.alert("hello", [&] { ++alerts; });
  // The count goes from 1 to 2 and not to 3, although the delegate calls its completion twice.
  EXPECT_EQ(alerts, 2);

  // The dismissal above left false in here, so it is emptied for the check that no answer has come
  // yet.
  confirmed.reset();
  page.confirm("sure?", [&](bool b) { confirmed = b; });
  EXPECT_FALSE(confirmed);  // waits for the answer
  ui->pendingConfirm(true);
  // A second, opposite answer: confirmed stays true because the first one has already been passed
  // on.
  ui->pendingConfirm(false);
  EXPECT_EQ(confirmed, true);

  page.prompt("name?", "Bob", [&](std::optional<std::string> s) { typed = s; });
  EXPECT_EQ(typed, std::optional<std::string>("Bob!"));
  page.prompt("age?", std::nullopt, [&](std::optional<std::string> s) { typed = s; });
  EXPECT_EQ(typed, std::optional<std::string>("!"));
  EXPECT_EQ(ui->lines, (std::vector<std::string>{"alert hello", "confirm sure?", "prompt name? Bob",
                                                 "prompt age? <none>"}));
}

TEST_F(WebViewTest, WindowsOpenThroughTheUIDelegate) {
  EXPECT_EQ(webView->page().openWindow(server.url("/other")), nullptr);  // no UI delegate
  auto ui = std::make_shared<AnsweringUIDelegate>();
  webView->setUIDelegate(ui);
  WebViewPtr opened = webView->page().openWindow(server.url("/other"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened, ui->created);
  // An action that opens a new window has no target frame, which is how a delegate can recognise
  // it.
  EXPECT_TRUE(ui->targetFrameMissing);
  EXPECT_EQ(ui->openedFor, server.url("/other"));
  // Made with the opener's configuration: same handlers.
  EXPECT_TRUE(opened->page().postMessage("eventComplete", "from popup"));
  // The delegate only creates the view, so this title shows that the address is loaded into it as
  // part of opening the window. The new view has no recording delegate, hence the wait on its
  // title and not on finished.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return opened->title() == "Other"; }));

  // When the delegate returns no view, the page gets nullptr, just as it did without a delegate.
  ui->openWindows = false;
  EXPECT_EQ(webView->page().openWindow(server.url("/other")), nullptr);
}

}  // namespace
}  // namespace os::web
