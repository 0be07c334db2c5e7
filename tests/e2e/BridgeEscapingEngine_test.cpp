// The bridge's answers on the web engine: the game's view controller shows a
// small page whose CallbackFromIOS(text) posts every text it receives back
// over the bridge (to "eventComplete", where the page's requests go), and the
// echoes are compared natively, byte for byte, with what the host meant the
// page to receive.
//
// Each text goes to the page two ways: as the argument of the script the host
// writes for an answer (ViewController::callbackScript, any bytes), and inside
// a real answer (the login result's token, written as the host writes every
// answer: its JSON text, then the script). A text that is UTF-8 reaches the
// page as it is. A text that is not (a lone surrogate can only sit in UTF-8
// text as its three bytes) reaches the page as os::toUTF16 reads it, every
// byte of an ill-formed sequence as U+FFFD; an answer holding such a text
// cannot be written as JSON and is not sent at all (the host logs it), so only
// the first way applies to it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "game/ZELTJSON.h"
#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/testing/HttpServer.h"
#include "os/testing/UI.h"
#include "os/ui/Window.h"
#include "os/web/Engine.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UserContentController.h"
#include "os/web/WebViewConfiguration.h"

namespace {

constexpr const char* kEchoPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>echo</title><script>
function CallbackFromIOS(text) {
  window.webkit.messageHandlers.eventComplete.postMessage(text);
}
</script></head><body>echo</body></html>)";

// Keeps the text of every message the page posts, then hands the message on
// to the host's own handler.
class EchoRecorder : public os::web::ScriptMessageHandler {
 public:
  explicit EchoRecorder(std::shared_ptr<os::web::ScriptMessageHandler> host)
      : host_(std::move(host)) {}
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>& controller,
      const os::web::ScriptMessagePtr& message) override {
    texts.push_back(message->body().isString() ? std::optional<std::string>(message->body().str())
                                               : std::nullopt);
    host_->userContentController_didReceiveScriptMessage(controller, message);
  }
  std::vector<std::optional<std::string>> texts;

 private:
  std::shared_ptr<os::web::ScriptMessageHandler> host_;
};

class BridgeEscapingEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    os::web::setEngine(os::web::Engine::WebKit);
    // The host's answers wait in line in the page's web process: on a loaded
    // machine longer than the engine's usual bound, past which it would end
    // the page's process.
    savedLimits_ = os::web::engineLimits();
    os::web::EngineLimits limits = savedLimits_;
    limits.evaluationTimeout = os::testing::kConditionBoundSeconds;
    os::web::setEngineLimits(limits);
    server_.on("GET", "/echo.html", [](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, kEchoPage, "text/html; charset=utf-8");
    });
    ASSERT_TRUE(server_.start());
    GameStartPageConfig::sharedInstance().setGameStartPageURL(server_.url("/echo.html"));

    host_ = std::make_shared<ViewController>();
    window_ = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 812, 375));
    window_->setRootViewController(host_);
    window_->makeKeyAndVisible();
    host_->loadViewIfNeeded();
    ASSERT_TRUE(host_->wkWebView);
    auto controller = host_->wkWebView->configuration()->userContentController();
    auto hostHandler =
        controller->scriptMessageHandlerForName(ViewController::kScriptMessageHandlerName);
    ASSERT_TRUE(hostHandler);
    controller->removeScriptMessageHandlerForName(ViewController::kScriptMessageHandlerName);
    recorder_ = std::make_shared<EchoRecorder>(hostHandler);
    ASSERT_TRUE(
        controller->addScriptMessageHandler(recorder_, ViewController::kScriptMessageHandlerName));
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return host_->wkWebView->title() == "echo" && !host_->isSpinning(); }));
  }

  void TearDown() override {
    window_.reset();
    host_.reset();
    os::testing::resetUI();
    GameStartPageConfig::sharedInstance().reset();
    server_.stop();
    os::web::setEngineLimits(savedLimits_);
    os::web::setEngine(os::web::Engine::Scripted);
  }

  // The text the page posts back next (nullopt when none arrives, or the
  // body is no text).
  std::optional<std::string> nextEcho() {
    const std::size_t before = recorder_->texts.size();
    if (!os::testing::runMainUntil([&] { return recorder_->texts.size() > before; })) {
      return std::nullopt;
    }
    return recorder_->texts[before];
  }

  // Evaluates the script the host writes for an answer text; the echo.
  std::optional<std::string> echoOfLiteral(const std::string& text) {
    bool evaluated = false;
    os::ErrorPtr failure;
    host_->wkWebView->evaluateJavaScript(ViewController::callbackScript(text),
                                         [&](os::Value, os::ErrorPtr error) {
                                           evaluated = true;
                                           failure = error;
                                         });
    std::optional<std::string> echo = nextEcho();
    EXPECT_TRUE(os::testing::runMainUntil([&] { return evaluated; }));
    EXPECT_FALSE(failure) << os::describe(os::Value(failure));
    return echo;
  }

  os::testing::HttpServer server_;
  os::web::EngineLimits savedLimits_;
  std::shared_ptr<ViewController> host_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<EchoRecorder> recorder_;
};

// Printable form of a text for failure messages (long texts cut).
std::string shown(const std::optional<std::string>& text) {
  if (!text) return "(nothing)";
  std::string out;
  for (unsigned char c : text->substr(0, 120)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      const char* digits = "0123456789ABCDEF";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  if (text->size() > 120) out += "... (" + std::to_string(text->size()) + " bytes)";
  return out;
}

struct Case {
  const char* name;
  std::string text;
  // What the page receives when it is not the text itself.
  std::optional<std::string> received;
};

std::string repeatedTo(std::string_view piece, std::size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() + piece.size() <= size) out.append(piece);
  out.append(size - out.size(), 'x');
  return out;
}

const std::string kFFFD = "\xEF\xBF\xBD";

std::vector<Case> cases() {
  // Every character above that needs care, in one piece.
  const std::string mixed =
      std::string("'\"\\\xE2\x80\xA8\xE2\x80\xA9</script>") + '\0' + "\xE4\xB8\xAD";
  return {
      {"single and double quotes", "it's \"quoted\" ''", {}},
      {"backslashes, one at the end", "a\\b\\\\c\\u0041\\", {}},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\n\r",
       {}},
      {"script end", "</script><script>CallbackFromIOS('x')</script><!--", {}},
      {"NUL inside and at the end", std::string("a\0b\0", 4), {}},
      {"other control characters", "\x01\x08\x09\x0B\x0C\x1F\x7F", {}},
      {"characters beyond the BMP", "\xF0\x9F\x98\x80\xF0\xA0\x80\x80", {}},
      {"a lone high surrogate",
       "a\xED\xA0\x80"
       "b",
       "a" + kFFFD + kFFFD + kFFFD + "b"},
      {"a lone low surrogate at the end", "a\xED\xB0\x80", "a" + kFFFD + kFFFD + kFFFD},
      {"a pair as two three-byte halves", "\xED\xA0\xBD\xED\xB8\x80",
       kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
      {"stray and truncated bytes", "\xFF'\xC3", kFFFD + "'" + kFFFD},
      {"1 MB of letters", std::string(1000 * 1000, 'a'), {}},
      {"1 MB of everything above", repeatedTo(mixed, 1000 * 1000), {}},
  };
}

TEST_F(BridgeEscapingEngine, ThePageReceivesEveryAnswerTextExactly) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.received.value_or(c.text);
    std::optional<std::string> echo = echoOfLiteral(c.text);
    EXPECT_TRUE(echo == expected) << "got " << shown(echo) << "\nwant " << shown(expected);

    if (!os::isValidUTF8(c.text)) continue;  // no answer can hold it (see above)
    const os::Value reply = os::Value::dict(
        {{"action", "loginNotify"},
         {"data", os::Value::dict({{"super_user_id", "100001"}, {"token", c.text}})}});
    const os::Value answer = JSONString(reply);
    ASSERT_TRUE(answer.isString());
    host_->zelt_LightGetChannelLoginCallBack(
        os::Value::dict({{"super_user_id", "100001"}, {"token", c.text}}));
    echo = nextEcho();
    EXPECT_TRUE(echo == answer.str()) << "got " << shown(echo) << "\nwant " << shown(answer.str());
    if (echo) {
      os::Data data(echo->begin(), echo->end());
      os::Value parsed = os::foundation::JSONSerialization::JSONObjectWithData(data);
      EXPECT_TRUE(parsed["data"]["token"] == os::Value(c.text)) << "the token read back";
    }
  }
}

}  // namespace
