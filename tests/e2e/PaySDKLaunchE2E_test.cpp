// The payment SDK as the application's launch installs it, with no doubles:
// the gateway client, the configuration store, the route, the alert and the
// loading badge are the real ones, and the gateways are the addresses given
// on the command line. An order that no wallet takes travels to the cashier
// gateway stand-in (with its empty "Vzp-Param" header), and the route it
// answers opens the H5 cashier stand-in's page; the facade's configuration
// fetch reaches the same gateway through the installed store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/TrustedRoots.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayGatewayConfig.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayLoadView.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebVC.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierServer.h"

namespace e2e {
namespace {

using os::Value;

constexpr const char* kHostScheme = "CkplwhSnkKklHekyvg10086";
constexpr const char* kOrder =
    "partner=\"2088\"&seller_id=\"s@shop.test\"&out_trade_no=\"launch-1\"&subject=\"钻石\"&"
    "total_fee=\"6.00\"&sign_type=\"RSA\"&sign=\"c2lnbg%3D%3D\"";

class PaySDKLaunchE2E : public GameHostFixture {
 protected:
  PaySDKLaunchE2E() : GameHostFixture("paysdk-launch-") {}

  void SetUp() override {
    GameHostFixture::SetUp();
    // The H5 cashier's images and bridge script, as app/ puts them in the
    // application bundle.
    const char* dir = std::getenv("GH_BINARY_DIR");
    std::error_code ec;
    fs::copy(std::string(dir ? dir : ".") + "/paysdk/h5/bundle/VedizeSDK.bundle",
             bundle_ + "/VedizeSDK.bundle", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "VedizeSDK.bundle not built (GH_BINARY_DIR)";
    ASSERT_TRUE(gateway_.start());
    ASSERT_TRUE(cashier_.start());
    ASSERT_TRUE(cashier_.installAuthority());
    gatewayAuthority_ = gateway_.authorityCertificateDER();
    ASSERT_TRUE(os::security::TrustedRoots::add(gatewayAuthority_));
    gateway_.setReplyForAction(
        "main", CashierGatewayServer::replyWith(CashierGatewayServer::h5CashierRouteReply(
                    cashier_.url(H5CashierServer::kCashierPath), {"127.0.0.1"})));
    VedizeSDK::resetDefaultServiceForTesting();
  }

  void TearDown() override {
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APConfigInterface::setShared(nullptr);
    APayRouteInterface::setFactory(nullptr);
    APayAlertViewInterface::setFactory(nullptr);
    APayLoadViewInterface::setShared(nullptr);
    APayGatewayConfig::resetForTesting();
    VZPWebVC::setMobileWebHost(VZPWebVC::kUnconfiguredMobileWebHost);
    os::security::TrustedRoots::remove(gatewayAuthority_);
    gateway_.stop();
    cashier_.stop();
    os::testing::discardPendingWork();
    GameHostFixture::TearDown();
  }

  // The program entry's configuration and launch, with the payment flags.
  void launchWithPaymentFlags() {
    ApplicationConfiguration configuration = ApplicationConfigure(
        {"--bundle", bundle_, "--container", (root_ / "container").string(),
         "--game-start-page=" + page_.url("/index.html"), "--channel-sdk-server=" + sdk_.baseURL(),
         "--channel-game-server=" + game_.baseURL(),
         "--channel-game-plain-server=" + game_.baseURL(),
         "--cashier-gateway=" + gateway_.gatewayURL(), "--pay-log-gateway",
         gateway_.logGatewayURL(),
         "--payment-mobile-web-host=127.0.0.1:" + std::to_string(cashier_.http().port())});
    for (const auto& flag : configuration.unconfiguredFlags) {
      EXPECT_NE(flag, APayGatewayConfig::kCashierGatewayFlag);
      EXPECT_NE(flag, APayGatewayConfig::kLogGatewayFlag);
    }
    launched_ = ApplicationLaunch();
    ASSERT_TRUE(launched_.window);
  }

  CashierGatewayServer gateway_;
  H5CashierServer cashier_;
  os::Data gatewayAuthority_;
};

TEST_F(PaySDKLaunchE2E, TheLaunchInstallsTheRealCollaborators) {
  launchWithPaymentFlags();
  auto processor = APayProcessorInterface::make();
  EXPECT_NE(std::dynamic_pointer_cast<APayProcessor>(processor), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<APConfig>(APConfigInterface::shared()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<APayRoute>(APayRouteInterface::make()), nullptr);
  auto sdk = VedizeSDK::defaultService();
  EXPECT_NE(std::dynamic_pointer_cast<APayRoute>(sdk->route()), nullptr);
  // One gateway client for the facade and the configuration store.
  EXPECT_EQ(sdk->processor(), processor);

  // The badge the gateway client shows is the real one, on the key window.
  APayLoadViewInterface::showLoadingOnShared();
  os::testing::runUntilIdle();
  auto badge = APayLoadView::currentLoadingView();
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->window(), launched_.window);
  APayLoadViewInterface::dismissLoadingOnShared();
  os::testing::runUntilIdle();
  EXPECT_EQ(APayLoadView::currentLoadingView(), nullptr);
}

TEST_F(PaySDKLaunchE2E, AnOrderNoWalletTakesReachesTheConfiguredGatewayAndOpensTheCashier) {
  launchWithPaymentFlags();
  os::testing::advance(2.5);
  std::vector<Value> results;
  VedizeSDK::defaultService()->payOrder(kOrder, kHostScheme,
                                        [&results](const Value& r) { results.push_back(r); });
  ASSERT_TRUE(waitFor([&] { return !cashier_.visitsTo(H5CashierServer::kCashierPath).empty(); }))
      << "the route did not open the cashier";
  EXPECT_TRUE(results.empty()) << os::describe(results.front());

  auto requests = gateway_.requestsWithAction("main");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].decoded) << requests[0].failure;
  EXPECT_TRUE(requests[0].record.secure);
  EXPECT_TRUE(os::hasPrefix(requests[0].paramsJSON["external_info"].str(),
                            std::string(kOrder) + "&bizcontext=\""));
  // Sent although empty.
  EXPECT_EQ(requests[0].record.headerCount("Vzp-Param"), 1u);
  EXPECT_EQ(requests[0].header("Vzp-Param"), "");
  EXPECT_EQ(requests[0].header("Vzp-Gzip"), "true");
}

TEST_F(PaySDKLaunchE2E, TheFacadesConfigurationFetchGoesThroughTheInstalledStore) {
  launchWithPaymentFlags();
  std::vector<bool> answers;
  auto sdk = VedizeSDK::defaultService();
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(gateway_.requestsWithAction("obtain").size(), 1u);
  EXPECT_TRUE(os::foundation::UserDefaults::standardUserDefaults()
                  ->objectForKey("zid_launch_scheme")
                  .isArray());
  // The gate holds the next one back.
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  os::testing::runUntilIdle();
  EXPECT_EQ(gateway_.requestsWithAction("obtain").size(), 1u);
  EXPECT_EQ(sdk->currentVersion(), "15.5.7");
}

}  // namespace
}  // namespace e2e
