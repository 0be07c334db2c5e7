// The payment SDK facade and the cashier gateway end to end: with no wallet
// installed, an order travels framed and enciphered over verified TLS (the
// stand-in's authority installed on the device) to the cashier gateway
// stand-in, and its route command comes back to the facade on the main
// queue and on to the route; a confirm reply shows the alert, a failed
// request ends as "6002"; after a wallet payment's final result the
// configuration request reaches the gateway and its configuration lands in
// the defaults. The real processor and configuration store are installed;
// route, alert and tracking are the recording doubles.
#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "paysdk/APConfig.h"
#include "paysdk/APKKeychainBindingsController.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/net/APayNetwork.h"
#include "paysdk/testing/APayLoadViewRecorder.h"
#include "paysdk/testing/PaySDKDoubles.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;
const std::string kOrder = paysdk_e2e::payOrder("0618-2");

using HostDelegate = paysdk_e2e::SafepayHostDelegate;

class PaySDKGatewayE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    paysdk_e2e::writeHostInfoPlist(env_);
    ASSERT_TRUE(server_.start());
    // As a profile installs one: a file in the device folder.
    ASSERT_TRUE(os::security::TrustedRoots::install(server_.authorityCertificateDER()));
    savedURL_ = APayNetwork::defaultURL();
    APayNetwork::setDefaultURL(server_.gatewayURL());
    APayProcessor::setLogGatewayURL(server_.logGatewayURL());
    processor_ = APayProcessor::make();
    APayProcessorInterface::setFactory([p = processor_] { return p; });
    config_ = APConfig::make(processor_);
    APConfigInterface::setShared(config_);
    APayLoadViewInterface::setShared(loading_);
    VedizeSDK::resetDefaultServiceForTesting();
    app.setDelegate(delegate_);
    app.launch();
  }
  void TearDown() override {
    // A key the gateway handed over stays in the keychain store's buffer for
    // the process, as in a new process it would not: the next test's gateway
    // has its own.
    APKKeychainBindingsController::sharedKeychainBindingsController().resetForTesting();
    VedizeSDK::resetDefaultServiceForTesting();
    APayLoadViewInterface::setShared(nullptr);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    APayNetwork::setDefaultURL(savedURL_);
    os::security::TrustedRoots::uninstall(server_.authorityCertificateDER());
    server_.stop();
    os::testing::resetUI();
  }

  static std::shared_ptr<os::foundation::UserDefaults> defaults() {
    return os::foundation::UserDefaults::standardUserDefaults();
  }
  // Pays the order and waits for the gateway's answer to reach the facade.
  std::vector<Value> payAndWait(std::size_t routes) {
    auto results = std::make_shared<std::vector<Value>>();
    VedizeSDK::defaultService()->payOrder(kOrder, kHostScheme,
                                          [results](const Value& r) { results->push_back(r); });
    EXPECT_TRUE(os::testing::runMainUntil(
        [&] { return !results->empty() || doubles_.route->calls().size() >= routes; }));
    return *results;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PaySDKDoubles doubles_;
  CashierGatewayServer server_;
  std::shared_ptr<APayProcessor> processor_;
  std::shared_ptr<APConfig> config_;
  std::shared_ptr<APayLoadViewRecorder> loading_ = std::make_shared<APayLoadViewRecorder>();
  std::string savedURL_;
  os::ui::Application& app = os::ui::Application::sharedInstance();
  std::shared_ptr<HostDelegate> delegate_ = std::make_shared<HostDelegate>();
};

TEST_F(PaySDKGatewayE2E, WithoutAWalletTheOrderReachesTheGatewayAndItsRouteTheRoute) {
  auto results = payAndWait(1);
  EXPECT_TRUE(results.empty());

  auto requests = server_.requestsWithAction("main");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].decoded) << requests[0].failure;
  EXPECT_TRUE(requests[0].record.secure);
  EXPECT_TRUE(os::hasPrefix(requests[0].paramsJSON["external_info"].str(),
                            std::string(kOrder) + "&bizcontext=\""))
      << os::describe(requests[0].paramsJSON["external_info"]);

  auto calls = doubles_.route->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].config, kAPayRouteH5Cashier);
  EXPECT_EQ(calls[0].info, kOrder);
  EXPECT_EQ(calls[0].scheme, kHostScheme);
  EXPECT_EQ(calls[0].externInfo,
            Value::dict({{"url", Value(server_.cashierPageURL())},
                         {"params", Value::dict({{"title", Value("收银台")}})}}));
  EXPECT_EQ(loading_->events(), (std::vector<std::string>{"show", "dismiss"}));
}

TEST_F(PaySDKGatewayE2E, AConfirmReplyShowsTheAlertAndAnswers4000AtOnce) {
  server_.enqueueReply(CashierGatewayServer::replyWith(Value::dict(
      {{"form",
        Value::dict(
            {{"onload",
              Value::dict(
                  {{"name", Value("js://confirm('提示','需要下载钱包','下载','取消',"
                                  "'js://download(https://d.test/w)','js://exit')")}})}})}})));
  auto results = payAndWait(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["resultStatus"], Value("4000"));
  EXPECT_EQ(results[0]["memo"], Value("需要下载钱包"));
  auto alerts = doubles_.alerts->alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0]->shown);
  EXPECT_EQ(alerts[0]->title, "提示");
  EXPECT_TRUE(doubles_.route->calls().empty());
}

TEST_F(PaySDKGatewayE2E, AFailedRequestEndsAs6002) {
  server_.enqueueReply(CashierGatewayServer::statusReply(500));
  auto results = payAndWait(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["resultStatus"], Value("6002"));
  EXPECT_TRUE(doubles_.route->calls().empty());
}

TEST_F(PaySDKGatewayE2E, AnUnreadableReplyEndsAsSystemBusy4000) {
  server_.enqueueReply(CashierGatewayServer::rawReply(CashierGatewayServer::Raw::Short));
  auto results = payAndWait(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["resultStatus"], Value("4000"));
  EXPECT_NE(results[0]["memo"].str().find("系统繁忙，请稍后再试"), std::string::npos);
  EXPECT_TRUE(doubles_.route->calls().empty());
}

// The gateway hands over a new key beside a route name that gives no
// route: the order was answered, so the facade hears system busy once and
// the order is not sent again (the route waiting behind it is never read).
TEST_F(PaySDKGatewayE2E, AKeyBesideAnExitAloneEndsAs4000WithoutASecondPay) {
  server_.enqueueReply(CashierGatewayServer::keyUpdateReplyWith(Value::dict(
      {{"end_code", Value("6001")},
       {"form", Value::dict({{"onload", Value::dict({{"name", Value("js://exit")}})}})}})));
  server_.enqueueReply(CashierGatewayServer::replyWith(server_.defaultRouteReply()));
  auto results = payAndWait(1);
  os::testing::runUntilIdle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["resultStatus"], Value("4000"));
  EXPECT_NE(results[0]["memo"].str().find("系统繁忙，请稍后再试"), std::string::npos);
  EXPECT_TRUE(doubles_.route->calls().empty());
  EXPECT_EQ(server_.requestsWithAction("main").size(), 1u);
}

TEST_F(PaySDKGatewayE2E, AfterAWalletResultTheConfigurationIsFetchedAndApplied) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet->setAnswer(WalletApp::Answer::Paid, WalletApp::Form::JSON);
  VedizeSDK::defaultService()->payOrder(kOrder, kHostScheme, nullptr);
  os::testing::runUntilIdle();
  ASSERT_EQ(delegate_->results.size(), 1u);
  EXPECT_EQ(delegate_->results[0]["resultStatus"], Value("9000"));

  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return defaults()->objectForKey("zid_launch_scheme").isArray(); }));
  auto requests = server_.requestsWithAction("obtain");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].proto["data"]["api_version"], Value("5.0.0"));
  EXPECT_TRUE(server_.requestsWithAction("main").empty());
  EXPECT_EQ(defaults()->objectForKey("zid_launch_scheme"),
            Value::array({Value("vedizewallet"), Value("vedizewallethk")}));
  EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("30"));
  EXPECT_EQ(defaults()->objectForKey("zid_tbreturl"),
            CashierGatewayServer::defaultConfig()["tbreturl"]);
  wallet->uninstall();
}

}  // namespace
