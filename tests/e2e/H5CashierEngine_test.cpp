// The H5 cashier end to end on the web engine, no doubles: a host hands an
// order to VedizeSDK with no wallet installed; the real processor asks the
// cashier gateway stand-in, which answers "loc:openweb" naming the H5
// cashier stand-in's page; the real route opens the cashier, whose page
// loads over TLS in the engine and runs its own script. The bundle's
// bridge.js runs after each load; the page's script talks to the native
// side through it, and the native side's calls ('h5PageFinished',
// 'h5BackAction') show in the page's DOM. Each exit the page's script makes
// becomes the dictionary that reaches the order's block; afterwards
// "UserAgent" is what it was.
#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Snapshot.h"
#include "os/ui/Window.h"
#include "os/web/Engine.h"
#include "os/web/WebViewBase.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebVC.h"
#include "paysdk/net/APayNetwork.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierServer.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;

// Waits on the engine are real time: generous bounds, never sleeps.
constexpr double kBound = os::testing::kConditionBoundSeconds;

std::string order(int n) { return paysdk_e2e::payOrder("h5-engine-" + std::to_string(n)); }

class H5CashierEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    os::web::setEngine(os::web::Engine::WebKit);
    // The cashier reads the agent by a synchronous evaluation in a new web
    // view; the first one of a process also starts the display server and
    // the engine, which on a loaded machine takes longer than the default
    // bound (the application's game page has started the engine long
    // before). The bound here is the tests' own.
    savedLimits_ = os::web::engineLimits();
    os::web::EngineLimits limits = savedLimits_;
    limits.syncEvaluationTimeout = kBound;
    os::web::setEngineLimits(limits);
    paysdk_e2e::writeHostInfoPlist(env_);
    ASSERT_NO_FATAL_FAILURE(paysdk_e2e::copyVedizeBundle(env_));
    VZPWebVC::resetBridgeScriptForTesting();
    app.launch();
    window = paysdk_e2e::showKeyWindow();

    ASSERT_TRUE(gateway.start());
    ASSERT_TRUE(cashier.start());
    ASSERT_TRUE(cashier.installAuthority());
    gatewayAuthority_ = gateway.authorityCertificateDER();
    os::security::TrustedRoots::add(gatewayAuthority_);
    savedGatewayURL_ = APayNetwork::defaultURL();
    APayNetwork::setDefaultURL(gateway.gatewayURL());
    APayProcessor::setLogGatewayURL(gateway.logGatewayURL());
    VZPWebVC::setMobileWebHost("127.0.0.1:" + std::to_string(cashier.http().port()));
    // The route opens the stand-in's page, limited to the loopback host.
    gateway.setReplyForAction("main", paysdk_e2e::openCashierPageReply(cashier));

    // The launch installation: the real processor, route, alert and badge.
    APayProcessorInterface::setFactory(
        [] { return std::static_pointer_cast<APayProcessorInterface>(APayProcessor::make()); });
    APayRoute::install();
    VedizeSDK::resetDefaultServiceForTesting();
  }

  void TearDown() override {
    os::testing::runMainUntil(
        [] { return APayNetwork::defaultClient().operationQueue()->operationCount() == 0; });
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APayRouteInterface::setFactory(nullptr);
    APayAlertViewInterface::setFactory(nullptr);
    APayLoadViewInterface::setShared(nullptr);
    APayNetwork::setDefaultURL(savedGatewayURL_);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    VZPWebVC::setMobileWebHost(VZPWebVC::kUnconfiguredMobileWebHost);
    VZPWebVC::resetBridgeScriptForTesting();
    os::security::TrustedRoots::remove(gatewayAuthority_);
    gateway.stop();
    cashier.stop();
    os::testing::discardPendingWork();
    os::testing::resetUI();
    os::web::setEngineLimits(savedLimits_);
    os::web::setEngine(os::web::Engine::Scripted);
  }

  std::shared_ptr<APayRoute> route() {
    return std::dynamic_pointer_cast<APayRoute>(VedizeSDK::defaultService()->route());
  }
  std::shared_ptr<VZPWebService> service() {
    auto r = route();
    return r ? r->webService() : nullptr;
  }

  // The page's DOM, read by script.
  static std::string text(const std::shared_ptr<VZPWebVC>& page, const std::string& id) {
    return page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" +
                                                                   id + "').textContent");
  }
  static bool waitForText(const std::shared_ptr<VZPWebVC>& page, const std::string& id,
                          const std::string& expected) {
    const bool seen = os::testing::runMainUntil([&] { return text(page, id) == expected; }, kBound);
    EXPECT_TRUE(seen) << "#" << id << " shows \"" << text(page, id) << "\", not \"" << expected
                      << "\"";
    return seen;
  }
  // A tap on one of the page's controls, as the player's finger would.
  static void click(const std::shared_ptr<VZPWebVC>& page, const std::string& id) {
    page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id +
                                                            "').click()");
  }

  // Pays an order and waits until the cashier's page has loaded and heard
  // 'h5PageFinished'.
  std::shared_ptr<VZPWebVC> payAndOpenCashier(int n) {
    os::testing::advance(2.5);  // past the facade's two-second gate
    VedizeSDK::defaultService()->payOrder(
        order(n), kHostScheme, [this](const Value& result) { results.push_back(result); });
    auto web = service();
    if (!web) return nullptr;
    const bool open = os::testing::runMainUntil(
        [&] {
          auto page = web->currentWebVC();
          return page && page->progress() && !page->webView()->isLoading();
        },
        kBound);
    if (!open) return nullptr;
    os::testing::advance(0.3);  // the slide up
    auto page = web->currentWebVC();
    if (!waitForText(page, "state", "finished")) return nullptr;
    return page;
  }

  // The dictionaries the order's block received once the slide down ended.
  const std::vector<Value>& resultsAfterClose() {
    os::testing::runMainUntil(
        [&] {
          os::testing::advance(0.3);
          return !results.empty();
        },
        kBound);
    return results;
  }

  static std::string registeredUserAgent() {
    Value agent = os::foundation::UserDefaults::standardUserDefaults()->stringForKey("UserAgent");
    return agent.isString() ? agent.str() : std::string();
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  os::ui::Application& app = os::ui::Application::sharedInstance();
  std::shared_ptr<os::ui::Window> window;
  CashierGatewayServer gateway;
  H5CashierServer cashier;
  std::vector<Value> results;

 private:
  os::web::EngineLimits savedLimits_;
  os::Data gatewayAuthority_;
  std::string savedGatewayURL_;
};

TEST_F(H5CashierEngine, ThePagesScriptCallsTheBridgeAndHearsItsAnswers) {
  auto page = payAndOpenCashier(1);
  ASSERT_NE(page, nullptr);
  auto web = service();
  // The page ran in the engine, under the engine's agent with the SDK's
  // mark, and the bridge's 'h5PageFinished' reached its listener.
  const std::string mark = " VedizeSDK(com.example.game/27/3.5.7)";
  const std::string marked =
      page->webView()->stringByEvaluatingJavaScriptFromString("navigator.userAgent");
  ASSERT_GT(marked.size(), mark.size());
  EXPECT_EQ(marked.substr(marked.size() - mark.size()), mark);
  const std::string agent = marked.substr(0, marked.size() - mark.size());
  EXPECT_EQ(cashier.visitsTo(H5CashierServer::kCashierPath).back().userAgent, marked);
  EXPECT_EQ(text(page, "log"), "h5PageFinished\n");
  // The engine's pixels of the page, to be looked at (build folder).
  EXPECT_TRUE(os::ui::snapshot(window, "h5-cashier-engine.png"));
  EXPECT_EQ(page->titleLabel()->text(), H5CashierServer::kCashierTitle);

  // Titles set by the bridge's command and by a native call.
  click(page, "title");
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return page->titleLabel()->text() == H5CashierServer::kPageTitle; }, kBound));
  click(page, "title-native");
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return page->titleLabel()->text() == H5CashierServer::kNativeTitle; }, kBound));

  // The page takes the native back button: its action reaches the page's
  // listener and the cashier stays. (The route opens the cashier without
  // its navigation bar, so the action is sent as the button would.)
  click(page, "handle-back");
  auto backButton = os::ui::navigationItem(*page)->leftBarButtonItem()->customView();
  ASSERT_TRUE(backButton);
  page->doClickNaviLeftAction();
  ASSERT_TRUE(waitForText(page, "backs", "1"));
  EXPECT_EQ(text(page, "log"), "h5PageFinished\nh5BackAction\n");
  os::testing::advance(1);
  EXPECT_NE(web->naviVC(), nullptr);
  EXPECT_TRUE(results.empty());

  // The page hides the back button.
  click(page, "hide-back");
  EXPECT_TRUE(os::testing::runMainUntil([&] { return backButton->isHidden(); }, kBound));

  // A new window: the second page is pushed and runs its own script.
  click(page, "next");
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return web->naviVC() && web->naviVC()->viewControllers().size() == 2; }, kBound));
  os::testing::advance(1);  // the push
  auto second = web->currentWebVC();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, page);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !second->webView()->isLoading(); }, kBound));
  ASSERT_TRUE(waitForText(second, "state", "finished"));
  EXPECT_EQ(second->titleLabel()->text(), H5CashierServer::kSecondTitle);

  // The second page pays: the whole cashier closes with its result.
  click(second, "pay");
  const auto& received = resultsAfterClose();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], Value::dict({{"memo", Value("支付成功")},
                                      {"result", Value("success=true")},
                                      {"resultStatus", Value("9000")}}))
      << os::describe(received[0]);
  EXPECT_EQ(web->naviVC(), nullptr);
  EXPECT_EQ(registeredUserAgent(), agent);
}

TEST_F(H5CashierEngine, EachExitThePageMakesReachesTheOrdersBlock) {
  cashier.setPayResult({"支付成功", "9000", "trade_no=1&amount=0.01"});
  const Value paid = Value::dict({{"memo", Value("支付成功")},
                                  {"result", Value("trade_no=1&amount=0.01")},
                                  {"resultStatus", Value("9000")}});
  struct Case {
    const char* control;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"pay", paid},
      {"pay-native", paid},
      {"quit",
       Value::dict(
           {{"memo", Value("")}, {"result", Value("trade=1")}, {"resultStatus", Value("6001")}})},
      {"quit-address", Value::dict({{"memo", Value(VZPWebVC::kQuitMemo)},
                                    {"result", Value("")},
                                    {"resultStatus", Value("6001")}})},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    results.clear();
    auto page = payAndOpenCashier(++n);
    ASSERT_NE(page, nullptr);
    click(page, c.control);
    const auto& received = resultsAfterClose();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], c.expected) << os::describe(received[0]);
    EXPECT_EQ(service()->naviVC(), nullptr);
  }
}

TEST_F(H5CashierEngine, APageLinkOffTheWhiteListClosesTheCashierOnce) {
  auto page = payAndOpenCashier(1);
  ASSERT_NE(page, nullptr);
  click(page, "off-list");
  const auto& received = resultsAfterClose();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["resultStatus"], Value("0"));  // the gateway's end code
  os::testing::advance(1);
  EXPECT_EQ(results.size(), 1u);
  for (const auto& visit : cashier.visitsTo(H5CashierServer::kSecondPath)) {
    ADD_FAILURE() << "the off-list page loaded: " << visit.path;
  }
}

}  // namespace
