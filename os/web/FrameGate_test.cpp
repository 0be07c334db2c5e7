// The frame gate: a gated web view's handlers and UI delegate hear its main
// frame and sub-frames of origins trusted by name only; a view without one
// hears every frame. On the engine a panel comes with the frame that really
// opened it, so the gate holds against a real sub-frame.
#include "os/web/FrameGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/web/Engine.h"
#include "os/web/WebView.h"

namespace os::web {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Waits on the engine are real time; generous, never a sleep.
constexpr double kGateWait = os::testing::kConditionBoundSeconds;

// "main", or "sub" and the origin the frame's document runs with.
std::string frameText(const FrameInfo& frame) {
  if (frame.mainFrame) return "main";
  const SecurityOrigin& o = frame.securityOrigin;
  if (o.protocol.empty()) return "sub of no origin";
  return "sub " + o.protocol + "://" + o.host + ":" + std::to_string(o.port);
}

// Hears everything a page may ask of native code, each line with its frame;
// answers a confirm true and a prompt "typed", and opens no window.
class Recorder : public ScriptMessageHandler, public UIDelegate {
 public:
  void userContentController_didReceiveScriptMessage(const UserContentControllerPtr&,
                                                     const ScriptMessagePtr& message) override {
    messages.push_back(message);
    lines.push_back("message " + os::describe(message->body()) + " | " +
                    frameText(message->frameInfo()));
  }
  WebViewPtr webView_createWebViewWithConfiguration(const WebViewPtr&,
                                                    const WebViewConfigurationPtr&,
                                                    const NavigationActionPtr& action,
                                                    const WindowFeatures&) override {
    lines.push_back("open " + action->request().URL()->absoluteString() + " | " +
                    (action->sourceFrame() ? frameText(*action->sourceFrame()) : "none"));
    return nullptr;
  }
  void webView_runJavaScriptAlertPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                  const FrameInfo& frame,
                                                  std::function<void()> completion) override {
    lines.push_back("alert " + message + " | " + frameText(frame));
    completion();
  }
  void webView_runJavaScriptConfirmPanelWithMessage(const WebViewPtr&, const std::string& message,
                                                    const FrameInfo& frame,
                                                    std::function<void(bool)> completion) override {
    lines.push_back("confirm " + message + " | " + frameText(frame));
    completion(true);
  }
  void webView_runJavaScriptTextInputPanelWithPrompt(
      const WebViewPtr&, const std::string& prompt, const std::optional<std::string>& defaultText,
      const FrameInfo& frame, std::function<void(std::optional<std::string>)> completion) override {
    lines.push_back("prompt " + prompt + " " + defaultText.value_or("<none>") + " | " +
                    frameText(frame));
    completion("typed");
  }
  std::vector<ScriptMessagePtr> messages;
  std::vector<std::string> lines;
};

FrameInfo subFrame(const char* address, const char* origin) {
  return FrameInfo{false, os::net::URLRequest(os::URL::parse(address)),
                   SecurityOrigin::of(os::URL::parse(origin))};
}

TEST(FrameGateTest, TrustsTheSchemeHostAndPortOfAnAddressOnly) {
  auto gate = FrameGate::make();
  EXPECT_FALSE(gate->trustOrigin("pay.example"));
  EXPECT_FALSE(gate->trustOrigin("about:blank"));
  EXPECT_FALSE(gate->trustOrigin("data:text/html,x"));
  EXPECT_FALSE(gate->trustOrigin(""));
  EXPECT_FALSE(gate->hears(FrameInfo{false, {}, {}}));  // a frame of no origin
  EXPECT_TRUE(gate->trustOrigin("https://pay.example/anything?at=all"));
  EXPECT_TRUE(gate->hears(FrameInfo{}));  // the main frame
  EXPECT_TRUE(gate->hears(subFrame("about:blank", "https://PAY.example:443")));
  EXPECT_FALSE(gate->hears(subFrame("https://pay.example/", "http://pay.example")));
  EXPECT_FALSE(gate->hears(subFrame("https://pay.example/", "https://pay.example:8443")));
  EXPECT_FALSE(gate->hears(subFrame("https://pay.example/", "https://evil.example")));
}

// Every way a page reaches native code (a message, the three panels, a
// window), from each kind of frame, in a view with a gate and one without.
// What the gate doesn't hear reaches neither handler nor delegate and is
// answered as without a delegate.
TEST(FrameGateTest, AGatedViewHearsItsMainFrameAndFramesOfTrustedOriginsOnly) {
  struct Case {
    const char* what;
    std::optional<FrameInfo> frame;  // none: the main frame
    bool heardWhenGated;
  };
  const std::vector<Case> cases = {
      {"the main frame", std::nullopt, true},
      {"a frame of another origin", subFrame("https://ads.example/f", "https://ads.example"),
       false},
      {"a frame whose address names the trusted host, of another origin",
       subFrame("https://pay.example/x", "https://evil.example"), false},
      {"a frame of no origin (opaque, or one the engine couldn't place)",
       FrameInfo{false, os::net::URLRequest(os::URL::parse("data:text/html,x")), {}}, false},
      {"a frame of the trusted origin", subFrame("https://pay.example/box", "https://pay.example"),
       true},
      {"an about:blank frame of the trusted origin", subFrame("about:blank", "https://pay.example"),
       true},
      {"the trusted host on another port",
       subFrame("https://pay.example:8443/", "https://pay.example:8443"), false},
  };
  for (const bool gated : {false, true}) {
    auto recorder = std::make_shared<Recorder>();
    auto configuration = WebViewConfiguration::make();
    configuration->userContentController()->addScriptMessageHandler(recorder, "eventComplete");
    if (gated) {
      configuration->setFrameGate(FrameGate::make());
      EXPECT_TRUE(configuration->frameGate()->trustOrigin("https://pay.example/"));
    }
    auto webView = WebView::make({{0, 0}, {100, 100}}, configuration);
    webView->setUIDelegate(recorder);
    Page& page = webView->page();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (gated ? ", gated" : ", no gate"));
      const bool heard = !gated || c.heardWhenGated;
      recorder->lines.clear();
      recorder->messages.clear();
      os::testing::LogCapture log;
      bool alerted = false;
      std::optional<bool> confirmed;
      std::optional<std::optional<std::string>> typed;
      EXPECT_EQ(page.postMessage("eventComplete", "hello", c.frame), heard);
      page.alert(
          "a", [&] { alerted = true; }, c.frame);
      page.confirm(
          "c", [&](bool answer) { confirmed = answer; }, c.frame);
      page.prompt(
          "p", std::string("d"), [&](std::optional<std::string> answer) { typed = answer; },
          c.frame);
      EXPECT_EQ(page.openWindow("https://elsewhere.example/", {}, c.frame), nullptr);
      EXPECT_TRUE(alerted);
      EXPECT_EQ(confirmed, heard);
      ASSERT_TRUE(typed);
      EXPECT_EQ(*typed, heard ? std::optional<std::string>("typed") : std::nullopt);
      const std::string from = frameText(c.frame ? *c.frame : FrameInfo{});
      if (heard) {
        EXPECT_EQ(recorder->lines,
                  (std::vector<std::string>{"message hello | " + from, "alert a | " + from,
                                            "confirm c | " + from, "prompt p d | " + from,
                                            "open https://elsewhere.example/ | " + from}));
        ASSERT_EQ(recorder->messages.size(), 1u);
        if (c.frame) {
          EXPECT_EQ(recorder->messages[0]->frameInfo().request.URL(), c.frame->request.URL());
        }
        EXPECT_FALSE(log.contains("of a sub-frame"));
      } else {
        EXPECT_EQ(recorder->lines, std::vector<std::string>{});
        for (const char* what : {"a message to \"eventComplete\"", "an alert", "a confirm panel",
                                 "a text-input panel", "a window"}) {
          EXPECT_TRUE(log.contains(std::string(what) + " of a sub-frame")) << what;
        }
      }
    }
  }
}

// --- on the engine --------------------------------------------------------------

class FrameGateEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setEngine(Engine::WebKit);
    EngineLimits limits;
    limits.unresponsiveTimeout = 2 * kGateWait;
    setEngineLimits(limits);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(other.start());  // another port: another origin
    // The sub-frame: its panels; the engine's own confirm, looked for bare
    // once the window's is deleted (this engine keeps it on the window only:
    // it is gone); the window's again, put back; then the panels of its
    // first empty child and of a frame it makes from a data: address (an
    // opaque origin). It tells the main frame
    // what it was answered (the main frame hands that on to the handler).
    other.on("GET", "/frame", [](const HttpRequestRecord&) {
      return HttpResponse(
          200,
          "<script>var r = [confirm('frame confirm'), prompt('frame prompt', 'd')];"
          "alert('frame alert');"
          "var own = window.confirm; delete window.confirm;"
          "var bare = window.confirm || Window.prototype.confirm;"
          "r.push(typeof bare === 'function' ? bare.call(window, 'frame confirm bare') : 'gone');"
          "window.confirm = own; r.push(confirm('frame confirm again'));"
          "var child = document.createElement('iframe');"
          "document.documentElement.appendChild(child);"
          "r.push(child.contentWindow.confirm('empty child confirm'));"
          "parent.postMessage('frame ' + JSON.stringify(r), '*');"
          "var data = document.createElement('iframe');"
          "data.src = 'data:text/html,<script>parent.parent.postMessage(\"data \" + "
          "JSON.stringify([confirm(\"data confirm\")]), \"*\")<' + '/script>';"
          "document.documentElement.appendChild(data);</script>",
          "text/html");
    });
    server.on("GET", "/main", [this](const HttpRequestRecord&) {
      return HttpResponse(
          200,
          "<title>main</title><script>var h = window.webkit.messageHandlers.eventComplete;"
          "addEventListener('message', function (e) { h.postMessage(e.data); });"
          "h.postMessage('main ' + JSON.stringify([confirm('main confirm'),"
          " prompt('main prompt', 'm')]));</script><iframe src='" +
              other.url("/frame") + "'></iframe>",
          "text/html");
    });
    configuration = WebViewConfiguration::make();
    configuration->userContentController()->addScriptMessageHandler(recorder, "eventComplete");
  }
  void TearDown() override {
    configuration->userContentController()->removeAllScriptMessageHandlers();
    setEngineLimits(EngineLimits{});
    setEngine(Engine::Scripted);
  }
  // Loads the main page and waits for the three reports (main, frame, data).
  void run() {
    webView = WebView::make({{0, 0}, {200, 200}}, configuration);
    webView->setUIDelegate(recorder);
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/main"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return reports().size() >= 3; }, kGateWait))
        << reports().size() << " reports";
  }
  // The pages' reports of their answers, sorted.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const auto& m : recorder->messages) {
      if (m->body().isString()) out.push_back(m->body().str());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> panels() const {
    std::vector<std::string> out;
    for (const std::string& line : recorder->lines) {
      if (line.rfind("message ", 0) != 0) out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string otherOrigin() const {
    return frameText(FrameInfo{false, {}, SecurityOrigin::of(os::URL::parse(other.url("/")))});
  }

  HttpServer server, other;
  WebViewConfigurationPtr configuration;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  WebViewPtr webView;
};

// Without a gate every panel arrives, each with the frame that really opened
// it (the texts as the page wrote them): the main frame's as the main
// frame's, the sub-frame's with its origin, also from its first empty child
// (its creator's origin), and a data: frame's as a frame of no origin.
TEST_F(FrameGateEngineTest, PanelsComeWithTheFrameThatOpenedThem) {
  run();
  const std::string sub = otherOrigin();
  // (sorted)
  EXPECT_EQ(panels(), (std::vector<std::string>{
                          "alert frame alert | " + sub,
                          "confirm data confirm | sub of no origin",
                          "confirm empty child confirm | " + sub,
                          "confirm frame confirm again | " + sub,
                          "confirm frame confirm | " + sub,
                          "confirm main confirm | main",
                          "prompt frame prompt d | " + sub,
                          "prompt main prompt m | main",
                      }));
  EXPECT_EQ(reports(),
            (std::vector<std::string>{"data [true]", "frame [true,\"typed\",\"gone\",true,true]",
                                      "main [true,\"typed\"]"}));
}

// A gated view hears the main frame's panels; the sub-frames' never reach
// its delegate and are answered as without one (a confirm false, a prompt
// nothing), however the frame asks, until the frame's origin is trusted.
TEST_F(FrameGateEngineTest, AGatedViewAnswersASubFramesPanelsAsWithoutADelegate) {
  configuration->setFrameGate(FrameGate::make());
  run();
  EXPECT_EQ(panels(), (std::vector<std::string>{"confirm main confirm | main",
                                                "prompt main prompt m | main"}));
  EXPECT_EQ(reports(),
            (std::vector<std::string>{"data [false]", "frame [false,null,\"gone\",false,false]",
                                      "main [true,\"typed\"]"}));

  recorder->lines.clear();
  recorder->messages.clear();
  EXPECT_TRUE(configuration->frameGate()->trustOrigin(other.url("/")));
  run();
  const std::string sub = otherOrigin();
  EXPECT_EQ(reports(),
            (std::vector<std::string>{"data [false]", "frame [true,\"typed\",\"gone\",true,true]",
                                      "main [true,\"typed\"]"}));
  EXPECT_EQ(std::count_if(recorder->lines.begin(), recorder->lines.end(),
                          [&](const std::string& l) { return l.find("| " + sub) != l.npos; }),
            5);
}

// The engine doesn't say which frame opens a window: a gated view opens
// none (its delegate isn't asked); one without a gate is asked, told of a
// sub-frame of no origin.
TEST_F(FrameGateEngineTest, AWindowsOpenerIsAFrameOfNoOrigin) {
  configuration->preferences()->setJavaScriptCanOpenWindowsAutomatically(true);
  server.on("GET", "/opens", [](const HttpRequestRecord&) {
    return HttpResponse(200,
                        "<script>window.open('/elsewhere');"
                        "window.webkit.messageHandlers.eventComplete.postMessage('opened');"
                        "</script>",
                        "text/html");
  });
  for (const bool gated : {false, true}) {
    SCOPED_TRACE(gated ? "gated" : "no gate");
    recorder->lines.clear();
    recorder->messages.clear();
    configuration->setFrameGate(gated ? FrameGate::make() : nullptr);
    webView = WebView::make({{0, 0}, {200, 200}}, configuration);
    webView->setUIDelegate(recorder);
    webView->loadRequest(os::net::URLRequest(os::URL::parse(server.url("/opens"))));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return !recorder->messages.empty(); }, kGateWait));
    // The window's question was posted before the message's.
    os::testing::runUntilIdle();
    const std::vector<std::string> expected =
        gated ? std::vector<std::string>{"message opened | main"}
              : std::vector<std::string>{"open " + server.url("/elsewhere") + " | sub of no origin",
                                         "message opened | main"};
    EXPECT_EQ(recorder->lines, expected);
  }
}

}  // namespace
}  // namespace os::web
