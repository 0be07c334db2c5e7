// The H5 cashier end to end: a host hands an order to VedizeSDK with no
// wallet installed; the real processor asks the cashier gateway stand-in,
// which answers "loc:openweb" naming the H5 cashier stand-in's page; the
// real route opens the cashier over the key window, its page loads over TLS
// with the marked user agent, and the page's exit (a setResult statement,
// "sdklite://h5quit", the quit address) becomes the dictionary that reaches
// the order's block. Afterwards "UserAgent" is what it was.
#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"
#include "os/web/WebViewBase.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebVC.h"
#include "paysdk/net/APayNetwork.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierPage.h"
#include "tests/servers/H5CashierServer.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;

std::string order(int n) { return paysdk_e2e::payOrder("h5-" + std::to_string(n)); }

class H5CashierE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    paysdk_e2e::writeHostInfoPlist(env_);
    ASSERT_NO_FATAL_FAILURE(paysdk_e2e::copyVedizeBundle(env_));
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
    // A final result's configuration fetch may still be travelling: let it
    // end here, against this test's gateway, instead of failing later into
    // another test's transaction record.
    os::testing::runMainUntil(
        [] { return APayNetwork::defaultClient().operationQueue()->operationCount() == 0; }, 10);
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APayRouteInterface::setFactory(nullptr);
    APayAlertViewInterface::setFactory(nullptr);
    APayLoadViewInterface::setShared(nullptr);
    APayNetwork::setDefaultURL(savedGatewayURL_);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    VZPWebVC::setMobileWebHost(VZPWebVC::kUnconfiguredMobileWebHost);
    os::security::TrustedRoots::remove(gatewayAuthority_);
    gateway.stop();
    cashier.stop();
    os::testing::discardPendingWork();
    os::testing::resetUI();
  }

  std::shared_ptr<APayRoute> route() {
    return std::dynamic_pointer_cast<APayRoute>(VedizeSDK::defaultService()->route());
  }

  // Pays an order and waits until the cashier's first page has loaded.
  std::shared_ptr<VZPWebVC> payAndOpenCashier(int n) {
    os::testing::advance(2.5);  // past the facade's two-second gate
    VedizeSDK::defaultService()->payOrder(
        order(n), kHostScheme, [this](const Value& result) { results.push_back(result); });
    auto service = route() ? route()->webService() : nullptr;
    if (!service) return nullptr;
    const bool open = os::testing::runMainUntil(
        [&] {
          auto page = service->currentWebVC();
          return page && page->progress() && !page->webView()->isLoading();
        },
        20);
    if (!open) return nullptr;
    os::testing::advance(0.3);  // the slide up
    return service->currentWebVC();
  }

  // The dictionaries the order's block received once the slide down ended.
  const std::vector<Value>& resultsAfterClose() {
    os::testing::advance(0.3);
    os::testing::runMainUntil([&] { return !results.empty(); }, 5);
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
  os::Data gatewayAuthority_;
  std::string savedGatewayURL_;
};

TEST_F(H5CashierE2E, TheGatewayOpensTheCashierAndEachExitReachesTheOrdersBlock) {
  const std::string system = os::web::WebViewBase::systemUserAgent();
  struct Case {
    const char* name;
    std::function<bool(H5CashierPage&)> exit;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"setResult 9000",
       [](H5CashierPage& page) {
         return page.exitWithStatements(
             H5CashierPage::setResult("支付成功", "9000", "success=true"));
       },
       Value::dict({{"memo", Value("支付成功")},
                    {"result", Value("success=true")},
                    {"resultStatus", Value("9000")}})},
      {"sdklite h5quit",
       [](H5CashierPage& page) { return page.quit("end_code=6001&result=trade%3D1"); },
       Value::dict(
           {{"memo", Value("")}, {"result", Value("trade=1")}, {"resultStatus", Value("6001")}})},
      {"the quit address",
       [](H5CashierPage& page) { return page.navigate(VZPWebVC::quitAddress()); },
       Value::dict({{"memo", Value("session超时或者界面加载异常，用户点击退出")},
                    {"result", Value("")},
                    {"resultStatus", Value("6001")}})},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    auto page = payAndOpenCashier(++n);
    ASSERT_NE(page, nullptr);
    // Over the key window, on the stand-in's page, with the marked agent.
    auto service = route()->webService();
    EXPECT_EQ(service->naviVC()->view()->superview(), window);
    EXPECT_EQ(page->titleLabel()->text(), "收银台");
    ASSERT_TRUE(service->whiteHostList());
    EXPECT_EQ(*service->whiteHostList(), (std::vector<std::string>{"127.0.0.1"}));
    const auto visits = cashier.visitsTo(H5CashierServer::kCashierPath);
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.back().userAgent, system + " VedizeSDK(com.example.game/27/3.5.7)");
    ASSERT_EQ(gateway.requestsWithAction("main").size(), static_cast<std::size_t>(n));

    H5CashierPage driver(page->webView());
    EXPECT_FALSE(c.exit(driver));
    const auto& received = resultsAfterClose();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], c.expected) << os::describe(received[0]);
    EXPECT_EQ(service->naviVC(), nullptr);
    EXPECT_EQ(registeredUserAgent(), system);
  }
}

TEST_F(H5CashierE2E, AHostOffTheWhiteListClosesTheCashierOnce) {
  auto page = payAndOpenCashier(1);
  ASSERT_NE(page, nullptr);
  H5CashierPage driver(page->webView());
  const std::size_t before = cashier.visits().size();
  EXPECT_FALSE(driver.navigate(cashier.localhostURL(H5CashierServer::kSecondPath)));
  // A second exit while the cashier slides away is not heard.
  EXPECT_FALSE(driver.quit("end_code=9000"));
  const auto& received = resultsAfterClose();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["resultStatus"], Value("0"));  // the gateway's end code
  os::testing::advance(1);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(cashier.visits().size(), before);  // the off-list page never loaded
}

}  // namespace
