// The payment SDK end to end, with every real component and no doubles: the
// facade with the real processor, configuration, route, alert and loading
// badge and the real transaction tracking, against the cashier gateway, the
// log gateway, the H5 cashier, the wallet application and the security RPC
// gateway stand-ins.
//
//   H5       order → gateway route → H5 cashier → setResult 9000 → block; the
//            route's "wr,calledH5pay" makes a track record that is uploaded
//            once and removed only when the log gateway answered true (a
//            first false keeps it for the next start)
//   wallet   order → wallet 9000 → block; no track file
//   URL pay  an intercepted H5 pay address → wallet → the URL-pay form
// Each final result asks the gateway for the configuration once ("obtain").
#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"
#include "os/base/Strings.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/TestSupport.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"
#include "os/web/Engine.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VZPTrackUtil.h"
#include "paysdk/VedizeSDK+H5Pay.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebVC.h"
#include "paysdk/net/APayNetwork.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/SecurityRPCGateway.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;
constexpr const char* kWalletScheme = "vedizematrixbwf0cml3";

std::string order(const std::string& id) { return paysdk_e2e::payOrder(id); }

using HostDelegate = paysdk_e2e::SafepayHostDelegate;

class PaySDKE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(paysdk_e2e::launchHost(env_, window, delegate));

    // The stand-ins, their authorities installed as a profile would.
    ASSERT_TRUE(security.start());
    ASSCommon::setGatewayURLs(
        {security.gatewayURL(), security.gatewayURL(), security.gatewayURL()});
    ASSERT_TRUE(gateway.start());
    ASSERT_TRUE(log.start());
    ASSERT_TRUE(cashier.start());
    ASSERT_TRUE(cashier.installAuthority());
    authorities_ = {gateway.authorityCertificateDER(), log.authorityCertificateDER()};
    for (const auto& der : authorities_) os::security::TrustedRoots::add(der);
    savedGatewayURL_ = APayNetwork::defaultURL();
    APayNetwork::setDefaultURL(gateway.gatewayURL());
    APayProcessor::setLogGatewayURL(log.logGatewayURL());
    VZPWebVC::setMobileWebHost("127.0.0.1:" + std::to_string(cashier.http().port()));
    gateway.setReplyForAction("main", paysdk_e2e::openCashierPageReply(cashier));
    VedizeSDKH5Pay::Hosts hosts;
    hosts.h5Cashier = "h5.example";
    VedizeSDKH5Pay::setHosts(hosts);

    paysdk_e2e::installRealComponents(tracker);
  }

  void TearDown() override {
    paysdk_e2e::removeRealComponents();
    VedizeSDKH5Pay::setHosts({});
    APayNetwork::setDefaultURL(savedGatewayURL_);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    VZPWebVC::setMobileWebHost(VZPWebVC::kUnconfiguredMobileWebHost);
    for (const auto& der : authorities_) os::security::TrustedRoots::remove(der);
    gateway.stop();
    log.stop();
    cashier.stop();
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
    security.stop();
    os::testing::discardPendingWork();
    os::testing::resetUI();
  }

  std::shared_ptr<APayRoute> route() {
    return std::dynamic_pointer_cast<APayRoute>(VedizeSDK::defaultService()->route());
  }
  static std::vector<std::string> trackFiles() {
    auto folder = VZPTrackUtil::trackCachePath();
    return folder ? os::foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder)
                  : std::vector<std::string>{};
  }
  std::size_t configRequests() const { return gateway.requestsWithAction("obtain").size(); }
  static bool waitFor(const std::function<bool()>& condition) {
    return os::testing::runMainUntil(condition);
  }
  // The finish of a transaction has run (on its global queue).
  static bool waitForFinish() {
    return waitFor([] { return !VZPCrashHandler::isTracking(); });
  }
  static std::string withoutClosingTime(const std::string& text) {
    return text.substr(0, text.rfind(",("));
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  std::shared_ptr<HostDelegate> delegate = std::make_shared<HostDelegate>();
  std::shared_ptr<os::ui::Window> window;
  SecurityRPCGateway security;
  CashierGatewayServer gateway;
  LogGatewayServer log;
  H5CashierServer cashier;
  std::shared_ptr<VZPTrackManager> tracker = VZPTrackManager::make();

 private:
  std::vector<os::Data> authorities_;
  std::string savedGatewayURL_;
};

TEST_F(PaySDKE2E, H5PaymentOnTheEngineIsTrackedAndItsRecordUploadedUntilAccepted) {
  // The cashier's page runs in the web engine and pays by its own script.
  struct EngineScope {
    EngineScope() { os::web::setEngine(os::web::Engine::WebKit); }
    ~EngineScope() { os::web::setEngine(os::web::Engine::Scripted); }
  } engine;
  cashier.setPayResult({"支付成功", "9000", "ok=1"});
  std::vector<Value> results;
  log.enqueueResult(Value(false));  // the first upload is not accepted
  VedizeSDK::defaultService()->payOrder(order("h5-1"), kHostScheme,
                                        [&](const Value& r) { results.push_back(r); });
  auto service = route() ? route()->webService() : nullptr;
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(waitFor([&] {
    auto page = service->currentWebVC();
    return page && page->progress() && !page->webView()->isLoading();
  }));
  os::testing::advance(0.3);  // the slide up
  auto current = tracker->currentLog();
  ASSERT_NE(current, nullptr) << "the H5 payment is not being tracked";
  const std::string record = withoutClosingTime(current->description());
  EXPECT_TRUE(os::containsString(record, "(wr,calledH5pay,-,-)")) << record;

  auto web = service->currentWebVC()->webView();
  ASSERT_TRUE(waitFor([&] {
    return web->stringByEvaluatingJavaScriptFromString(
               "document.getElementById('state').textContent") == "finished";
  }));
  web->stringByEvaluatingJavaScriptFromString("document.getElementById('pay').click()");
  ASSERT_TRUE(waitFor([&] { return service->phase() != VZPWebService::Phase::Open; }));
  os::testing::advance(0.3);  // the slide down
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results, (std::vector<Value>{Value::dict({{"memo", Value("支付成功")},
                                                      {"result", Value("ok=1")},
                                                      {"resultStatus", Value("9000")}})}));

  // Stored, sent once, answered false: kept and out of flight.
  ASSERT_TRUE(waitForFinish());
  ASSERT_TRUE(waitFor([&] { return log.requestCount() == 1 && tracker->uploadTasks().empty(); }));
  auto sent = log.requests();
  EXPECT_TRUE(sent[0].decoded && sent[0].protoIsLogProto && sent[0].onlyGzipHeader);
  EXPECT_EQ(withoutClosingTime(sent[0].recordText), record);
  EXPECT_EQ(trackFiles().size(), 1u);
  ASSERT_TRUE(waitFor([&] { return configRequests() == 1; }));

  // The next transaction (a wallet payment without errors) sends it again;
  // true removes it, and the error-free payment leaves no file of its own.
  auto wallet = WalletApp::install({kWalletScheme});
  wallet->setAnswer(WalletApp::Answer::Paid);
  os::testing::advance(31);  // past the payment gate and the configuration interval
  VedizeSDK::defaultService()->payOrder(order("wallet-2"), kHostScheme, nullptr);
  ASSERT_TRUE(waitFor([&] { return delegate->results.size() == 1; }));
  EXPECT_EQ(delegate->results[0]["resultStatus"], Value("9000"));
  ASSERT_TRUE(waitForFinish());
  ASSERT_TRUE(waitFor([&] { return log.requestCount() == 2 && trackFiles().empty(); }));
  EXPECT_EQ(withoutClosingTime(log.requests()[1].recordText), record);
  ASSERT_TRUE(waitFor([&] { return configRequests() == 2; }));
  EXPECT_EQ(log.requestCount(), 2u);
  wallet->uninstall();
}

TEST_F(PaySDKE2E, WalletPaymentWithoutErrorsLeavesNoTrackFile) {
  auto wallet = WalletApp::install({kWalletScheme});
  wallet->setAnswer(WalletApp::Answer::Paid);
  std::vector<Value> orderResults;
  VedizeSDK::defaultService()->payOrder(order("wallet-1"), kHostScheme,
                                        [&](const Value& r) { orderResults.push_back(r); });
  ASSERT_TRUE(waitFor([&] { return delegate->results.size() == 1; }));
  EXPECT_EQ(delegate->results[0]["resultStatus"], Value("9000"));
  EXPECT_EQ(delegate->results[0]["result"], Value(WalletApp::paidResult()));
  EXPECT_TRUE(orderResults.empty());
  ASSERT_TRUE(waitForFinish());
  ASSERT_TRUE(waitFor([&] { return configRequests() == 1; }));
  EXPECT_TRUE(trackFiles().empty());
  EXPECT_EQ(log.requestCount(), 0u);
  EXPECT_TRUE(gateway.requestsWithAction("main").empty());
  EXPECT_EQ(VedizeSDK::defaultService()->fetchTradeToken(), WalletApp::kTradeToken);
  wallet->uninstall();
}

TEST_F(PaySDKE2E, InterceptedH5PayAddressIsPaidByTheWalletInTheUrlPayForm) {
  auto wallet = WalletApp::install({kWalletScheme});
  wallet->setAnswer(WalletApp::Answer::Paid);
  std::vector<Value> results;
  std::mutex mutex;
  const std::string address = "https://h5.example/cashier/mobilepay.htm?order=77";
  ASSERT_TRUE(VedizeSDKH5Pay::payInterceptorWithUrl(VedizeSDK::defaultService(), address,
                                                    kHostScheme, [&](const Value& r) {
                                                      std::lock_guard lock(mutex);
                                                      results.push_back(r);
                                                    }));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return !results.empty();
  }));
  ASSERT_EQ(wallet->launches().size(), 1u);
  EXPECT_TRUE(os::hasPrefix(wallet->launches()[0].dataString, "new_external_info=={\"url\":"))
      << wallet->launches()[0].dataString;
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["isProcessUrlPay"], Value("1"));
    EXPECT_EQ(results[0]["resultCode"], Value("9000"));
    EXPECT_TRUE(results[0].contains("returnUrl"));
  }
  EXPECT_TRUE(delegate->results.empty()) << "the stored block of a URL pay answers";
  ASSERT_TRUE(waitForFinish());
  ASSERT_TRUE(waitFor([&] { return configRequests() == 1; }));
  EXPECT_TRUE(trackFiles().empty());
  wallet->uninstall();
}

}  // namespace
