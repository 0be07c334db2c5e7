// The payment SDK's failure paths end to end, with the real processor,
// route, alert, loading badge and transaction tracking against the cashier
// gateway stand-in (over verified TLS, its log gateway included):
//
//   refused page   the gateway routes an order to an H5 page whose address
//                  the page refuses (no web page) or cannot load: the
//                  host's block hears "web加载失败" / "6002", the order no
//                  longer runs (the same order is taken again), the track
//                  record is finished, stored and sent to the log gateway,
//                  and crash capture is off
//   bomb           a reply that inflates past the gateway client's limit
//                  ends the order as "6002"; the next order is answered
#include <gtest/gtest.h>

#include "os/base/Strings.h"
#include "os/base/ValuePrinter.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/net/APayNetwork.h"
#include "tests/e2e/PaySDKE2ESupport_test.h"
#include "tests/servers/CashierGatewayServer.h"

namespace {

using os::Value;

using paysdk_e2e::kHostScheme;

Value routeTo(const std::string& command) {
  return Value::dict(
      {{"form", Value::dict({{"onload", Value::dict({{"name", Value(command)}})}})}});
}

class PaySDKHardeningE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(paysdk_e2e::launchHost(env_, window_));
    ASSERT_TRUE(gateway_.start());
    ASSERT_TRUE(os::security::TrustedRoots::install(gateway_.authorityCertificateDER()));
    savedURL_ = APayNetwork::defaultURL();
    APayNetwork::setDefaultURL(gateway_.gatewayURL());
    APayProcessor::setLogGatewayURL(gateway_.logGatewayURL());
    paysdk_e2e::installRealComponents(tracker_);
  }

  void TearDown() override {
    paysdk_e2e::removeRealComponents();
    APayNetwork::setDefaultURL(savedURL_);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    os::security::TrustedRoots::uninstall(gateway_.authorityCertificateDER());
    gateway_.stop();
    os::testing::discardPendingWork();
    os::testing::resetUI();
  }

  // Pays the order and waits for the host's block (a cashier page that
  // closes first slides away on the manual clock).
  std::vector<Value> payAndWait(const std::string& order) {
    auto results = std::make_shared<std::vector<Value>>();
    VedizeSDK::defaultService()->payOrder(order, kHostScheme,
                                          [results](const Value& r) { results->push_back(r); });
    auto route = std::dynamic_pointer_cast<APayRoute>(VedizeSDK::defaultService()->route());
    const auto closing = [&] {
      return route && route->webService()->phase() == VZPWebService::Phase::Closing;
    };
    EXPECT_TRUE(os::testing::runMainUntil([&] { return !results->empty() || closing(); }));
    if (closing()) os::testing::advance(VZPWebService::kSlideDuration + 0.05);
    os::testing::runUntilIdle();
    return *results;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  std::shared_ptr<os::ui::Window> window_;
  CashierGatewayServer gateway_;
  std::shared_ptr<VZPTrackManager> tracker_ = VZPTrackManager::make();
  std::string savedURL_;
};

TEST_F(PaySDKHardeningE2E, AnH5PageThatRefusesItsAddressEndsTheOrderAndItsRecord) {
  // The log gateway accepts each record, so none is sent twice.
  gateway_.setReplyForAction(
      CashierGatewayServer::kLogPath,
      CashierGatewayServer::replyWith(Value::dict({{"result", Value(true)}})));
  const std::string order = paysdk_e2e::payOrder("refused-1");
  // Addresses that do not parse, that parse but are no web page (nothing
  // there would ever end the order), and a page that cannot load.
  const std::string commands[] = {
      "loc:openweb('','收银台')",
      "loc:openweb('http://[::1','收银台')",
      "loc:openweb('about:blank','收银台')",
      "loc:openweb('file:///etc/passwd','收银台')",
      "loc:openweb('javascript:alert(1)','收银台')",
      "js://wappay('file:///etc/passwd')",
      "loc:openweb('ftp://127.0.0.1/pay','收银台')",
      "loc:openweb('" + std::string(kHostScheme) + "://safepay/?resultStatus=9000','收银台')",
      "loc:openweb('" + gateway_.baseURL() + "/cashier?pad=" + std::string(1 << 20, 'a') +
          "','收银台')",
      "loc:openweb('http://127.0.0.1:1/cashier','收银台')",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command.substr(0, 80));
    gateway_.clearRequests();
    gateway_.setReplyForAction("main", CashierGatewayServer::replyWith(routeTo(command)));
    auto results = payAndWait(order);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Value::dict({{"memo", Value("web加载失败")},
                                       {"result", Value("")},
                                       {"resultStatus", Value("6002")}}));
    auto sdk = VedizeSDK::defaultService();
    EXPECT_FALSE(sdk->executingOrderStr()) << "the order no longer runs";
    EXPECT_FALSE(sdk->hasCompletionBlock());

    // The record ended at once; its route warning makes it stored and sent.
    EXPECT_FALSE(tracker_->currentLog());
    EXPECT_FALSE(VZPCrashHandler::isTracking());
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return !gateway_.logRequests().empty() && tracker_->uploadTasks().empty(); }));
    auto logs = gateway_.logRequests();
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_TRUE(logs[0].decoded) << logs[0].failure;
    const std::string record = os::stringFromData(logs[0].params);
    // The route's warning (and, for the page that failed, its page error).
    EXPECT_TRUE(os::containsString(record, "(wr,calledH5pay,-,-")) << record;
    EXPECT_TRUE(os::containsString(record, "refused-1")) << record;

    // Past the 2-second gate the same order is taken again, not refused as
    // one in progress ("订单重复").
    os::testing::advance(31);
  }
}

TEST_F(PaySDKHardeningE2E, AReplyBombEndsTheOrderAndTheNextOrderIsAnswered) {
  // By action: the configuration request after each result must not take
  // the order's reply.
  gateway_.setReplyForAction(
      "main", CashierGatewayServer::rawReply(CashierGatewayServer::Raw::EncodedBomb));
  auto results = payAndWait(paysdk_e2e::payOrder("bomb-1"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["resultStatus"], Value("6002"));
  EXPECT_EQ(results[0]["result"], Value(""));
  EXPECT_FALSE(results[0]["memo"].str().empty());

  os::testing::advance(31);
  gateway_.setReplyForAction("main",
                             CashierGatewayServer::replyWith(routeTo("loc:openweb('','t')")));
  results = payAndWait(paysdk_e2e::payOrder("bomb-2"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["memo"], Value("web加载失败")) << "the gateway's route arrived";
}

}  // namespace
