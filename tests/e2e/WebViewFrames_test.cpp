// Every web view of the system hears its main frame only: the game host's,
// the start-up notice's and the voucher tab's. For each, every handler name
// its content controller holds (the table must know them all), every panel
// and a window are played from a sub-frame of an origin the host doesn't
// trust (an advert in the page: refused, answered as without a delegate,
// nothing acted on) and from the main frame (heard, acted on). Scripted page
// side: the frame is named by the test (os/web's FrameGate_test plays real
// frames on the engine).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channel/store/VORNNoticeView.h"
#include "channel/store/ZELTVoucherView.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/Window.h"
#include "os/web/WebView.h"

namespace {

// The game host, its calls into the channel core counted instead of made.
class CountingHost : public ViewController {
 public:
  int calls = 0;

 protected:
  void coreLoginStart() override { ++calls; }
  void coreRoleUpdate(const std::string&) override { ++calls; }
  void coreOrder(const std::string&) override { ++calls; }
  void coreLogout() override { ++calls; }
  void coreOpenGmShop() override { ++calls; }
  void coreOpenResourceStore() override { ++calls; }
};

// How a panel the host heard is answered.
enum class Answer { AtOnce, ByThePlayer };

// One web view of the system and what shows that it acted.
struct Host {
  std::string name;
  std::shared_ptr<os::web::WebView> webView;
  // Per handler name: a message that has the host act, and how many times
  // it acted so far.
  struct Handler {
    std::string name;
    std::string body;
  };
  std::vector<Handler> handlers;
  std::function<int()> acted;
  // The host's own answers to a heard confirm and prompt, and who gives them.
  Answer panels = Answer::AtOnce;
  bool confirms = false;
  // The controller over which the host shows a panel the player answers.
  std::shared_ptr<os::ui::ViewController> presenter;
};

const os::web::FrameInfo kAdvert{
    false, os::net::URLRequest(os::URL::parse("https://ads.example/frame.html")),
    os::web::SecurityOrigin::of(os::URL::parse("https://ads.example"))};
const os::web::FrameInfo kPaymentBox{
    false, os::net::URLRequest(os::URL::parse("https://pay.example/box.html")),
    os::web::SecurityOrigin::of(os::URL::parse("https://pay.example"))};

class WebViewFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameStartPageConfig::sharedInstance().reset();
    window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 812, 375));
    game = std::make_shared<CountingHost>();
    window->setRootViewController(game);
    window->makeKeyAndVisible();
    game->loadViewIfNeeded();
    ASSERT_TRUE(game->wkWebView);
    notice = VORNNoticeView::make();
    voucher = ZELTVoucherView::make();
    os::testing::runUntilIdle();

    auto gameHost = game;
    hosts.push_back(Host{"the game host",
                         game->wkWebView,
                         {{"eventComplete", R"({"action":"login","data":{}})"}},
                         [gameHost] { return gameHost->calls; },
                         Answer::ByThePlayer,
                         false,
                         game});
    hosts.push_back(Host{
        "the notice",
        notice->wkWebView(),
        {{"eventComplete",
          R"({"action":"openurl","data":"{\"link\":\"https://example.test/open\"}"})"}},
        [] { return static_cast<int>(os::ui::Application::sharedInstance().openedURLs().size()); },
        Answer::AtOnce,
        true,
        nullptr});
    auto voucherPage = voucher->wkWebView();
    hosts.push_back(Host{"the voucher tab",
                         voucherPage,
                         {{"eventComplete", R"({"action":"get_remark"})"}},
                         [voucherPage] {
                           os::testing::runUntilIdle();
                           const auto& scripts = voucherPage->page().evaluatedScripts();
                           return static_cast<int>(std::count_if(
                               scripts.begin(), scripts.end(), [](const std::string& s) {
                                 return s.rfind("CallbackFromIOS(", 0) == 0;
                               }));
                         },
                         Answer::AtOnce,
                         true,
                         nullptr});
  }
  void TearDown() override {
    hosts.clear();
    notice.reset();
    voucher.reset();
    os::testing::resetUI();
    GameStartPageConfig::sharedInstance().reset();
  }

  // Answers the panel the host shows over its presenter (the first action).
  static bool answerShownPanel(const Host& host) {
    os::testing::advance(1);
    auto alert = std::dynamic_pointer_cast<os::ui::AlertController>(
        os::ui::presentedViewController(*host.presenter));
    if (!alert || alert->actions().empty()) return false;
    EXPECT_TRUE(alert->pickAction(alert->actions()[0]));
    os::testing::advance(1);
    return true;
  }
  static bool panelShown(const Host& host) {
    return host.presenter && os::ui::presentedViewController(*host.presenter) != nullptr;
  }

  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<CountingHost> game;
  std::shared_ptr<VORNNoticeView> notice;
  std::shared_ptr<ZELTVoucherView> voucher;
  std::vector<Host> hosts;
};

TEST_F(WebViewFramesTest, EveryHandlerHearsTheMainFrameOnly) {
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    ASSERT_TRUE(host.webView);
    // The table knows every name the view's page may post to.
    std::set<std::string> registered;
    for (const std::string& name :
         host.webView->configuration()->userContentController()->scriptMessageHandlerNames()) {
      registered.insert(name);
    }
    std::set<std::string> known;
    for (const Host::Handler& handler : host.handlers) known.insert(handler.name);
    EXPECT_EQ(registered, known);

    for (const Host::Handler& handler : host.handlers) {
      SCOPED_TRACE(handler.name);
      os::web::Page& page = host.webView->page();
      const int before = host.acted();
      {
        os::testing::LogCapture log;
        page.postMessage(handler.name, os::Value(handler.body), kAdvert);
        EXPECT_EQ(host.acted(), before) << "acted on an advert's message";
        EXPECT_TRUE(log.contains("of a sub-frame (https://ads.example"));
      }
      EXPECT_TRUE(page.postMessage(handler.name, os::Value(handler.body)));
      EXPECT_EQ(host.acted(), before + 1) << "the main frame's message unheard";
    }
  }
}

TEST_F(WebViewFramesTest, EveryPanelAndWindowHearsTheMainFrameOnly) {
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    os::web::Page& page = host.webView->page();
    // An advert's: answered at once as without a delegate, nothing shown.
    {
      os::testing::LogCapture log;
      bool alerted = false;
      std::optional<bool> confirmed;
      std::optional<std::optional<std::string>> typed;
      page.alert(
          "advert", [&] { alerted = true; }, kAdvert);
      page.confirm(
          "advert", [&](bool answer) { confirmed = answer; }, kAdvert);
      page.prompt(
          "advert", std::string("x"), [&](std::optional<std::string> answer) { typed = answer; },
          kAdvert);
      EXPECT_EQ(page.openWindow("https://ads.example/next", {}, kAdvert), nullptr);
      os::testing::advance(1);
      EXPECT_FALSE(panelShown(host));
      EXPECT_TRUE(alerted);
      EXPECT_EQ(confirmed, false);
      ASSERT_TRUE(typed);
      EXPECT_EQ(*typed, std::nullopt);
      for (const char* what : {"an alert", "a confirm panel", "a text-input panel", "a window"}) {
        EXPECT_TRUE(log.contains(std::string(what) + " of a sub-frame (https://ads.example"))
            << what;
      }
    }
    // The main frame's: the host's own answers.
    os::testing::LogCapture log;
    bool alerted = false;
    page.alert("main", [&] { alerted = true; });
    EXPECT_TRUE(alerted);
    std::optional<bool> confirmed;
    page.confirm("main", [&](bool answer) { confirmed = answer; });
    if (host.panels == Answer::ByThePlayer) {
      EXPECT_FALSE(confirmed);
      ASSERT_TRUE(answerShownPanel(host)) << "no panel shown for the main frame's confirm";
    }
    EXPECT_EQ(confirmed, host.confirms);
    std::optional<std::optional<std::string>> typed;
    page.prompt("main", std::string("x"),
                [&](std::optional<std::string> answer) { typed = answer; });
    if (host.panels == Answer::ByThePlayer) {
      EXPECT_FALSE(typed);
      ASSERT_TRUE(answerShownPanel(host)) << "no panel shown for the main frame's prompt";
      ASSERT_TRUE(typed);
      EXPECT_EQ(*typed, std::optional<std::string>("x"));
    } else {
      ASSERT_TRUE(typed);
    }
    EXPECT_FALSE(log.contains("of a sub-frame"));
  }
}

// The game host trusts a sub-frame's origin by name: that frame's messages
// and panels are heard (an advert's still aren't).
TEST_F(WebViewFramesTest, TheGameHostHearsAFrameOfAnOriginItTrustsByName) {
  ASSERT_TRUE(game->trustFrameOrigin("https://pay.example/"));
  os::web::Page& page = game->wkWebView->page();
  EXPECT_TRUE(page.postMessage("eventComplete", R"({"action":"login","data":{}})", kPaymentBox));
  EXPECT_FALSE(page.postMessage("eventComplete", R"({"action":"login","data":{}})", kAdvert));
  EXPECT_EQ(game->calls, 1);
  std::optional<bool> confirmed;
  page.confirm(
      "pay?", [&](bool answer) { confirmed = answer; }, kPaymentBox);
  EXPECT_TRUE(answerShownPanel(hosts[0]));
  EXPECT_EQ(confirmed, false);  // the first action: cancel
}

}  // namespace
