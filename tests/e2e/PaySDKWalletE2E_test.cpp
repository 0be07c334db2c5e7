// The payment SDK facade and the wallet application end to end: a host
// hands an order to VedizeSDK, the wallet stand-in is launched by URL scheme
// with the decoded payload, answers through the host's URL scheme, and the
// host's application delegate hands the return URL to the facade, whose
// block receives the payment result. The gateway side (processor, route,
// configuration, alert, tracking) is played by the recording doubles.
#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/testing/PaySDKDoubles.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;
const std::string kWalletOrder = paysdk_e2e::payOrder("0618-1");

using HostDelegate = paysdk_e2e::SafepayHostDelegate;

class PaySDKWalletE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    paysdk_e2e::writeHostInfoPlist(env_);
    app.setDelegate(delegate_);
    app.launch();
  }
  void TearDown() override { os::testing::resetUI(); }

  static std::shared_ptr<os::foundation::UserDefaults> defaults() {
    return os::foundation::UserDefaults::standardUserDefaults();
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PaySDKDoubles doubles_;
  os::ui::Application& app = os::ui::Application::sharedInstance();
  std::shared_ptr<HostDelegate> delegate_ = std::make_shared<HostDelegate>();
};

TEST_F(PaySDKWalletE2E, WalletAnswersReachTheHostsBlockInBothForms) {
  using Answer = WalletApp::Answer;
  using Form = WalletApp::Form;
  struct Case {
    Answer answer;
    Form form;
    Value expected;
  } cases[] = {
      {Answer::Paid, Form::JSON,
       Value::dict({{"memo", ""}, {"result", WalletApp::paidResult()}, {"resultStatus", "9000"}})},
      {Answer::Paid, Form::Pairs,
       Value::dict({{"resultStatus", "9000"}, {"result", WalletApp::paidResult()}})},
      {Answer::Cancelled, Form::JSON,
       Value::dict({{"memo", "用户中途取消"}, {"result", ""}, {"resultStatus", "6001"}})},
      {Answer::Cancelled, Form::Pairs,
       Value::dict({{"resultStatus", "6001"}, {"memo", "用户中途取消"}})},
      {Answer::Failed, Form::JSON,
       Value::dict({{"memo", "系统繁忙，请稍后再试"}, {"result", ""}, {"resultStatus", "4000"}})},
      {Answer::Failed, Form::Pairs,
       Value::dict({{"resultStatus", "4000"}, {"memo", "系统繁忙，请稍后再试"}})},
  };
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    wallet->setAnswer(c.answer, c.form);
    std::vector<Value> orderResults;
    const std::string order = std::string(kWalletOrder) + "&n=\"" + std::to_string(n++) + "\"";
    VedizeSDK::defaultService()->payOrder(
        order, kHostScheme, [&](const Value& result) { orderResults.push_back(result); });
    os::testing::runUntilIdle();

    // The wallet got the decoded payload by the first mainland scheme.
    auto launch = wallet->launches().back();
    EXPECT_EQ(launch.scheme, "vedizematrixbwf0cml3");
    EXPECT_EQ(launch.requestType, "SafePay");
    EXPECT_EQ(launch.fromAppUrlScheme, kHostScheme);
    EXPECT_TRUE(os::hasPrefix(launch.dataString, order + "&bizcontext=\"{\"appkey\""))
        << launch.dataString;
    // It answered through the host's scheme and the host is active again.
    EXPECT_TRUE(
        os::hasPrefix(wallet->returnURLs().back(), std::string(kHostScheme) + "://safepay?"));
    EXPECT_EQ(app.applicationState(), os::ui::ApplicationState::Active);

    ASSERT_FALSE(delegate_->results.empty());
    EXPECT_EQ(delegate_->results.back(), c.expected);
    EXPECT_TRUE(orderResults.empty()) << "the return URL's block answers a wallet pay";
    EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value(""));
    EXPECT_FALSE(VedizeSDK::defaultService()->executingOrderStr());
    EXPECT_FALSE(VedizeSDK::defaultService()->hasCompletionBlock());
    os::testing::advance(2);  // the 2-second gate
  }
  EXPECT_EQ(delegate_->results.size(), 6u);
  EXPECT_EQ(VedizeSDK::defaultService()->fetchTradeToken(), WalletApp::kTradeToken);
  EXPECT_EQ(doubles_.processor->configRequestCount(), 6u) << "one fetch per final result";
  EXPECT_TRUE(doubles_.processor->orders().empty());

  // The facade no longer observes the application: a later activation
  // leaves a new (gateway) request alone.
  wallet->uninstall();
  VedizeSDK::defaultService()->payOrder(kWalletOrder, kHostScheme, nullptr);
  app.enterBackground();
  app.enterForeground();
  EXPECT_EQ(VedizeSDK::defaultService()->executingOrderStr(), kWalletOrder);
}

TEST_F(PaySDKWalletE2E, HongKongOrdersLaunchTheHongKongWallet) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "vedizehkmatrixbwf0cml3", "vedizehk"});
  wallet->setAnswer(WalletApp::Answer::Paid, WalletApp::Form::JSON);
  const std::string order = std::string(kWalletOrder) + "&payment_inst=\"VEDIZEHK\"";
  VedizeSDK::defaultService()->payOrder(order, kHostScheme, nullptr);
  EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value("hk"));
  os::testing::runUntilIdle();
  ASSERT_EQ(wallet->launches().size(), 1u);
  EXPECT_EQ(wallet->launches()[0].scheme, "vedizehkmatrixbwf0cml3");
  ASSERT_EQ(delegate_->results.size(), 1u);
  EXPECT_EQ(delegate_->results[0]["resultStatus"], Value("9000"));
  EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value(""));
}

TEST_F(PaySDKWalletE2E, WithoutAWalletTheOrderGoesToTheGateway) {
  std::vector<Value> orderResults;
  VedizeSDK::defaultService()->payOrder(
      kWalletOrder, kHostScheme, [&](const Value& result) { orderResults.push_back(result); });
  os::testing::runUntilIdle();
  auto orders = doubles_.processor->orders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(os::hasPrefix(orders[0].orderStr, std::string(kWalletOrder) + "&bizcontext=\"{"))
      << orders[0].orderStr;
  EXPECT_TRUE(os::containsString(orders[0].orderStr, "\"an\":\"com.example.game\""));
  // The gateway sends the H5 cashier route; its close reaches the order's block.
  doubles_.processor->answerOrder(
      0, Value::dict({{"command", "h5pay"}, {"url", "https://h5.test/c"}}));
  auto calls = doubles_.route->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info, kWalletOrder);
  calls[0].result(Value::dict({{"resultStatus", "6001"}, {"memo", "m"}, {"result", ""}}));
  ASSERT_EQ(orderResults.size(), 1u);
  EXPECT_EQ(orderResults[0]["resultStatus"], Value("6001"));
  EXPECT_TRUE(delegate_->results.empty());
  EXPECT_EQ(doubles_.tracker->events().size(), 2u);
}

}  // namespace
