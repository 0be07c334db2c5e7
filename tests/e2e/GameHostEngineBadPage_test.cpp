// A bad game page through the whole application on the web engine: the
// sample page's bad-page buttons post 10 MB in one message, post in a tight
// loop, and open a confirm panel the player leaves unanswered; its web
// process is killed, or it hangs. The application stays responsive (its main
// queue and clock keep running, its native screens work), a page whose web
// process ended is replaced by the start page, and the page's next message
// is answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/JavaScriptEscaping.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/testing/WebProcesses.h"
#include "os/ui/ShownText.h"
#include "os/ui/TextField.h"
#include "os/web/Engine.h"
#include "platform/account/MVLoginVC.h"
#include "tests/e2e/GamePageEngineFixture_test.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/ScriptedJSONServer.h"

namespace e2e {
namespace {

using os::Value;

class GameHostEngineBadPage : public GamePageEngineFixture {
 protected:
  GameHostEngineBadPage() : GamePageEngineFixture("game-host-engine-bad-page-") {}

  // The page has logged the post that begins with the text (within the
  // bound, real seconds).
  bool pagePosted(const std::string& start,
                  double boundSeconds = os::testing::kConditionBoundSeconds) {
    return os::testing::runMainUntil(
        [&] {
          sample_->refresh();
          for (const auto& entry : sample_->log()) {
            if (entry.direction == SampleGamePage::kFromPage && entry.text.rfind(start, 0) == 0) {
              return true;
            }
          }
          return false;
        },
        boundSeconds);
  }
  // The host's bounds on the page, short (real seconds), until
  // restoreTheHostsBounds(): the test's own reads and taps of the page need
  // the fixture's bounds, one second being short on a busy machine.
  void shortenTheHostsBounds() {
    usualLimits_ = os::web::engineLimits();
    os::web::EngineLimits limits = usualLimits_;
    limits.evaluationTimeout = 1;
    limits.unresponsiveTimeout = 1;
    os::web::setEngineLimits(limits);
  }
  void restoreTheHostsBounds() { os::web::setEngineLimits(usualLimits_); }
  // The page's web process has ended: the host loads the start page again
  // after its pause, and the page's scripts run again.
  void expectTheStartPageAgain() {
    const std::size_t requests = page_.requestsTo(SampleGamePage::kPath).size();
    ASSERT_TRUE(waitFor([&] { return host_->pendingReloadPause() > 0; }))
        << "the host did not hear that the page ended";
    EXPECT_EQ(host_->pendingReloadPause(), ViewController::kReloadFirstPause);
    os::testing::advance(ViewController::kReloadFirstPause);
    ASSERT_TRUE(waitFor([&] { return page_.requestsTo(SampleGamePage::kPath).size() > requests; }));
    ASSERT_TRUE(waitFor([&] {
      return !host_->wkWebView->isLoading() && host_->wkWebView->title() == SampleGamePage::kTitle;
    }));
    ASSERT_TRUE(waitForPage([](const SampleGamePage::Shown&) { return true; }))
        << "the start page's scripts did not run again";
  }
  // A host answer the page hears (the role report's).
  void sendAHostReply() {
    host_->callJS(os::Value::dict({{"action", "uploadGameRoleInfo"}, {"data", ""}}));
  }
  // An evaluation queued after everything the host sent so far answers a
  // time-out (so the host's own have too); asked again, one at a time, while
  // they are answered (the page may begin to wait a moment later).
  bool hostEvaluationsTimedOut() {
    struct Asking {
      bool inFlight = false;
      bool timedOut = false;
    };
    auto asking = std::make_shared<Asking>();
    return waitFor([&] {
      if (!asking->inFlight && !asking->timedOut) {
        asking->inFlight = true;
        host_->wkWebView->evaluateJavaScript("0", [asking](Value, os::ErrorPtr error) {
          asking->inFlight = false;
          asking->timedOut = error && error->code() == os::net::kURLErrorTimedOut;
        });
      }
      return asking->timedOut;
    });
  }

  // Main-queue work queued now runs within the bound.
  bool mainQueueTurns() {
    bool ran = false;
    os::dispatch::mainQueue()->async([&] { ran = true; });
    return os::testing::runMainUntil([&] { return ran; });
  }

 private:
  os::web::EngineLimits usualLimits_;
};

TEST_F(GameHostEngineBadPage, TenMegabytesInOneMessageAreDroppedAndTheNextIsAnswered) {
  launchSamplePage();
  logInFromThePage();
  const auto loginWindow = MVLoginVC::current();
  const std::size_t channelLogins = sdk_.requestCount(ChannelSDKServer::kLogin);
  ASSERT_TRUE(sample_->tap(SampleGamePage::kPostHuge));
  ASSERT_TRUE(pagePosted("(a \"login\" of "));
  EXPECT_TRUE(mainQueueTurns());
  reportRoleFromThePage();
  // The "login" it carried was never read.
  EXPECT_EQ(MVLoginVC::current(), loginWindow);
  EXPECT_FALSE(loginWindow && loginWindow->keyWindow) << "a login window opened";
  EXPECT_EQ(sdk_.requestCount(ChannelSDKServer::kLogin), channelLogins);
}

TEST_F(GameHostEngineBadPage, APostingLoopLeavesTheApplicationResponsive) {
  launchSamplePage();
  logInFromThePage();
  ASSERT_TRUE(sample_->tap(SampleGamePage::kPostLoop));
  // While the messages pour in, the main queue keeps its turns and the clock
  // its timers. The ticker stops with the wait, whatever its outcome.
  struct Ticker {
    std::size_t ticks = 0;
    bool on = true;
  };
  auto ticker = std::make_shared<Ticker>();
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [ticker, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
    ++ticker->ticks;
    auto again = weakTick.lock();
    if (ticker->on && again) os::dispatch::mainQueue()->async(*again);
  };
  os::dispatch::mainQueue()->async(*tick);
  const bool posted = pagePosted("(20000 messages", 120);
  ticker->on = false;
  ASSERT_TRUE(posted);
  EXPECT_GT(ticker->ticks, 0u);
  bool fired = false;
  os::dispatch::mainQueue()->after(1.0, [&] { fired = true; });
  os::testing::advance(1.0);
  EXPECT_TRUE(fired);
  reportRoleFromThePage();
  EXPECT_EQ(sample_->shown().player, ChannelSDKServer::kSuperUserID);
}

// A page that opens a confirm panel runs no script of its own until the
// panel is answered (as on a phone); the application does not wait for it.
TEST_F(GameHostEngineBadPage, AnUnansweredPanelLeavesTheApplicationResponsive) {
  launchSamplePage();
  logInFromThePage();
  ASSERT_TRUE(sample_->tap(SampleGamePage::kOpenPanel));
  ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
  EXPECT_EQ(os::testing::alertTitle(), "提示");
  EXPECT_EQ(os::testing::alertMessage(), "要继续吗？");
  // Unanswered: the main queue keeps its turns and the clock its timers, for
  // as long as the player leaves the panel.
  for (int second = 0; second < 3; ++second) {
    EXPECT_TRUE(mainQueueTurns());
    bool fired = false;
    os::dispatch::mainQueue()->after(1.0, [&] { fired = true; });
    os::testing::advance(1.0);
    EXPECT_TRUE(fired);
  }
  EXPECT_NE(os::testing::presentedAlert(), nullptr);
  // Answered at last: the page goes on, and its next message is answered.
  ASSERT_TRUE(os::testing::tapAlertAction("取消"));
  ASSERT_TRUE(
      waitForPage([](const SampleGamePage::Shown& shown) { return shown.panelAnswer == "取消"; }));
  reportRoleFromThePage();
}

// An advert of another origin in the game page opens confirm() and
// prompt(): no panel comes over the game (the frame is answered as without
// one: false, nothing), however it asks; the game's own panel still reaches
// the player.
TEST_F(GameHostEngineBadPage, AnAdvertsPanelsNeverReachThePlayer) {
  launchSamplePage();
  logInFromThePage();
  os::testing::HttpServer advert;  // another port: another origin
  advert.on("GET", "/ad", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(
        200,
        "<script>var r = [confirm('广告'), prompt('广告', 'x')];"
        "try { window.confirm = null; } catch (e) {}"
        "var child = document.createElement('iframe');"
        "document.documentElement.appendChild(child);"
        "r.push(child.contentWindow.confirm('广告'));"
        "new Image().src = '/answer?r=' + encodeURIComponent(JSON.stringify(r));</script>",
        "text/html");
  });
  advert.on("GET", "/answer", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(204, "", "text/plain");
  });
  ASSERT_TRUE(advert.start());
  host_->wkWebView->evaluateJavaScript(
      "(function () { var frame = document.createElement('iframe'); frame.id = 'test-advert';"
      " frame.src = '" +
      advert.url("/ad") + "'; document.body.appendChild(frame); })(); 0");
  ASSERT_TRUE(waitFor([&] { return !advert.requestsTo("/answer").empty(); }));
  const os::testing::HttpRequestRecord answer = advert.requestsTo("/answer")[0];
  EXPECT_EQ(answer.queryItems.count("r") ? answer.queryItems.at("r") : "", "[false,null,false]");
  os::testing::advance(1);
  EXPECT_EQ(os::testing::presentedAlert(), nullptr);
  // The game's page as it was (the frame out of its way).
  host_->wkWebView->evaluateJavaScript("document.getElementById('test-advert').remove(); 0");

  ASSERT_TRUE(sample_->tap(SampleGamePage::kOpenPanel));
  ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
  EXPECT_EQ(os::testing::alertMessage(), "要继续吗？");
  os::testing::advance(1);  // the presentation
  ASSERT_TRUE(os::testing::tapAlertAction("取消"));
  os::testing::advance(1);  // the dismissal
  ASSERT_TRUE(
      waitForPage([](const SampleGamePage::Shown& shown) { return shown.panelAnswer == "取消"; }));
}

// A page waiting in confirm() is waiting on the player, not hung: a host
// answer meanwhile times out and leaves it alone; the panel's "确认" reaches
// the page, and so does the answer.
TEST_F(GameHostEngineBadPage, APageWaitingInConfirmSurvivesAHostReply) {
  launchSamplePage();
  logInFromThePage();
  shortenTheHostsBounds();
  const std::size_t requests = page_.requestsTo(SampleGamePage::kPath).size();
  const std::size_t replies = sample_->repliesWithAction("uploadGameRoleInfo").size();
  ASSERT_TRUE(sample_->tap(SampleGamePage::kOpenPanel));
  ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
  os::testing::advance(1);  // the presentation
  sendAHostReply();
  ASSERT_TRUE(hostEvaluationsTimedOut());
  restoreTheHostsBounds();
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  ASSERT_TRUE(
      waitForPage([](const SampleGamePage::Shown& shown) { return shown.panelAnswer == "确认"; }));
  EXPECT_TRUE(waitForAnswers("uploadGameRoleInfo", replies + 1)) << "the answer was lost";
  EXPECT_EQ(page_.requestsTo(SampleGamePage::kPath).size(), requests);
  EXPECT_EQ(host_->pendingReloadPause(), 0);
  reportRoleFromThePage();
}

// The page's web process is killed (as a crash would end it): the start page
// comes back and answers.
TEST_F(GameHostEngineBadPage, AKilledWebProcessBringsTheStartPageBack) {
  launchSamplePage();
  logInFromThePage();
  ASSERT_GT(os::testing::killWebProcesses(), 0u);
  ASSERT_NO_FATAL_FAILURE(expectTheStartPageAgain());
  reportRoleFromThePage();
}

// The page navigates itself to an address the engine refuses: the running
// game is left as it was (the start page is not loaded over it) and answers.
TEST_F(GameHostEngineBadPage, ThePagesOwnRefusedNavigationLeavesTheGameRunning) {
  launchSamplePage();
  logInFromThePage();
  const std::size_t requests = page_.requestsTo(SampleGamePage::kPath).size();
  os::testing::LogCapture log;
  ASSERT_TRUE(sample_->run("location.href = 'data:text/html,<title>data</title>'; true"));
  ASSERT_TRUE(waitFor([&] { return log.contains("didFailProvisionalNavigation"); }));
  EXPECT_EQ(host_->pendingReloadPause(), 0);
  os::testing::advance(ViewController::kReloadLongestPause);
  EXPECT_EQ(page_.requestsTo(SampleGamePage::kPath).size(), requests);
  EXPECT_EQ(host_->wkWebView->title(), SampleGamePage::kTitle);
  reportRoleFromThePage();
}

// The page navigates itself to an address its server redirects to data: or
// about:blank: the engine shows an empty document where the game was, the
// view reports that navigation's failure after its commit, and the host
// loads the start page again, which answers.
TEST_F(GameHostEngineBadPage, ThePagesNavigationRedirectedAwayBringsTheStartPageBack) {
  page_.on("GET", "/todata", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::redirect("data:text/html,<title>data</title>");
  });
  page_.on("GET", "/toblank", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::redirect("about:blank");
  });
  launchSamplePage();
  logInFromThePage();
  for (const char* path : {"/todata", "/toblank"}) {
    SCOPED_TRACE(path);
    os::testing::LogCapture log;
    ASSERT_TRUE(sample_->run("location.href = '" + std::string(path) + "'; true"));
    ASSERT_TRUE(waitFor([&] { return log.contains("didFailNavigation"); }));
    ASSERT_NO_FATAL_FAILURE(expectTheStartPageAgain());
  }
  reportRoleFromThePage();
}

// The page hangs: a host answer times out, the engine finds the page no
// longer answering it, the page is ended and the start page comes back.
TEST_F(GameHostEngineBadPage, AHungPageIsEndedAndTheStartPageComesBack) {
  launchSamplePage();
  logInFromThePage();
  shortenTheHostsBounds();
  ASSERT_TRUE(sample_->run("setTimeout(function () { for (;;) {} }, 0); true"));
  sendAHostReply();
  ASSERT_TRUE(hostEvaluationsTimedOut());
  ASSERT_NO_FATAL_FAILURE(expectTheStartPageAgain());
  restoreTheHostsBounds();
  reportRoleFromThePage();
}

// The script literal of a value as a page would write it; "" for a missing
// value (the panel is called without it). A text that is not UTF-8 (a lone
// surrogate written as its three bytes) is written with escapes of its
// UTF-16 units, so the page holds the lone surrogate itself.
std::string pageLiteral(const Value& value) {
  if (value.isNil()) return "";
  if (!value.isString()) return ScriptedJSONServer::jsonText(value);
  const std::string& text = value.str();
  if (os::isValidUTF8(text)) return "'" + escapeJavaScriptSingleQuotedString(text) + "'";
  std::string literal = "'";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      literal += escapeJavaScriptSingleQuotedString(text.substr(i++, 1));
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t code = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    auto unit = [&literal](unsigned u) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      literal += buffer;
    };
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return literal + "'";
}

// The page's alert(), confirm() and prompt() (its message and its default
// text) with each hostile value, as the page's script makes it a text (up to
// a NUL, where the engine's texts end): the alert is answered at once and
// shows nothing; confirm and prompt show the page's text in the host's alert
// cut as every label's, nothing past the cut and nothing drawn outside its
// frame, their buttons on the screen, and the player's answer reaches the
// page.
TEST_F(GameHostEngineBadPage, ThePanelsShowThePagesTextsCutAndWithinTheirFrames) {
  struct Panel {
    const char* name;
    std::string (*call)(const std::string& literal);
    const char* action;  // the player's answer; nullptr: nothing is shown
  };
  const Panel panels[] = {
      {"alert", [](const std::string& l) { return "alert(" + l + "), 'went on'"; }, nullptr},
      {"confirm", [](const std::string& l) { return "confirm(" + l + ")"; }, "确认"},
      {"prompt",
       [](const std::string& l) { return "prompt(" + l + (l.empty() ? "" : ", " + l) + ")"; },
       "完成"},
  };
  launchSamplePage();
  // The page's script evaluated; its result once it has answered.
  auto evaluate = [&](const std::string& script) {
    auto answer = std::make_shared<std::optional<Value>>();
    host_->wkWebView->evaluateJavaScript(script, [answer](Value result, os::ErrorPtr error) {
      *answer = error ? Value("error: " + error->localizedDescription()) : result;
    });
    return answer;
  };
  for (const auto& odd : os::testing::hostileTextValues()) {
    const std::string literal = pageLiteral(odd.value);
    // The text the page's panels are given: JavaScript's own text of the
    // value ("" without one).
    auto asText = evaluate(literal.empty() ? "''" : "String(" + literal + ")");
    ASSERT_TRUE(waitFor([&] { return asText->has_value(); })) << odd.name;
    ASSERT_TRUE((*asText)->isString()) << odd.name << ": " << os::describe(**asText);
    const std::string pageText = (*asText)->str();
    if (odd.value.isString() && os::isValidUTF8(odd.value.str())) {
      EXPECT_TRUE(pageText == odd.value.str()) << odd.name;
      EXPECT_TRUE(os::ui::shownText(pageText) == odd.shown) << odd.name;
    }
    // The engine hands a panel's texts over as C strings: a NUL ends them.
    const std::string given = pageText.substr(0, pageText.find('\0'));
    const std::string shown = os::ui::shownText(given);
    for (const Panel& panel : panels) {
      SCOPED_TRACE(std::string(panel.name) + ", " + odd.name);
      auto answer = evaluate(panel.call(literal));
      if (!panel.action) {
        ASSERT_TRUE(waitFor([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, Value("went on"));
        EXPECT_EQ(os::testing::presentedAlert(), nullptr);
        continue;
      }
      ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
      os::testing::advance(1);  // the presentation
      auto alert = os::testing::presentedAlert();
      ASSERT_TRUE(alert);
      alert->view()->layoutIfNeeded();
      if (std::string(panel.name) == "confirm") {
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_TRUE(alert->message() == shown) << os::ui::shownText(alert->message()).substr(0, 40);
      } else {
        EXPECT_TRUE(alert->title() == shown) << alert->title().substr(0, 40);
        ASSERT_EQ(alert->textFields().size(), 1u);
        EXPECT_TRUE(alert->textFields()[0]->text() == shown);
      }
      EXPECT_EQ(os::testing::unshowableTexts(), std::vector<std::string>());
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
      ASSERT_TRUE(os::testing::tapAlertAction(panel.action));
      ASSERT_TRUE(waitFor([&] { return answer->has_value(); }));
      // A default left as shown goes back whole.
      EXPECT_TRUE(**answer == (std::string(panel.name) == "confirm" ? Value(true) : Value(given)));
      EXPECT_EQ(os::testing::presentedAlert(), nullptr);
    }
  }
}

}  // namespace
}  // namespace e2e
