// What the payment SDK's end-to-end tests share: the host's URL scheme and
// its orders, the host's application delegate that hands "safepay" returns
// to the facade, the host bundle (Info.plist and the built VedizeSDK.bundle),
// a key window, the host's launch, the installation of every real component
// and its removal, and the cashier gateway's "main" reply that opens the H5
// cashier stand-in's page.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/APayRouteInterface.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/net/APayNetwork.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierServer.h"

namespace paysdk_e2e {

constexpr const char* kHostScheme = "CkplwhSnkKklHekyvg1001";

// An order of 6.00 for "钻石" with the given trade number.
inline std::string payOrder(const std::string& tradeNo) {
  return "partner=\"2088\"&seller_id=\"s@shop.test\"&out_trade_no=\"" + tradeNo +
         "\"&subject=\"钻石\"&total_fee=\"6.00\"&sign_type=\"RSA\"&sign=\"c2lnbg%3D%3D\"";
}

// The host's application delegate: every "safepay" URL goes to the facade,
// whose answers are kept in results.
class SafepayHostDelegate : public os::ui::ApplicationDelegate {
 public:
  std::vector<os::Value> results;
  std::optional<bool> application_openURL_options(os::ui::Application&, const os::URLPtr& url,
                                                  const os::Value&) override {
    if (url->host() != "safepay") return false;
    VedizeSDK::defaultService()->processOrderWithPaymentResult(
        url, [this](const os::Value& result) { results.push_back(result); });
    return true;
  }
};

// The host bundle's Info.plist (com.example.game, version 27).
inline void writeHostInfoPlist(os::foundation::testsupport::ScopedEnvironment& env) {
  env.write("Bundle/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>com.example.game</string>"
            "<key>CFBundleVersion</key><string>27</string></dict></plist>\n");
}

// VedizeSDK.bundle as built under GH_BINARY_DIR, copied into the host
// bundle. Call it under ASSERT_NO_FATAL_FAILURE.
inline void copyVedizeBundle(os::foundation::testsupport::ScopedEnvironment& env) {
  const char* dir = std::getenv("GH_BINARY_DIR");
  std::error_code ec;
  std::filesystem::copy(std::string(dir ? dir : ".") + "/paysdk/h5/bundle/VedizeSDK.bundle",
                        env.bundle() + "/VedizeSDK.bundle",
                        std::filesystem::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "VedizeSDK.bundle not built (GH_BINARY_DIR)";
}

// A screen-sized key window over an empty view controller.
inline std::shared_ptr<os::ui::Window> showKeyWindow() {
  auto window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
  window->setRootViewController(std::make_shared<os::ui::ViewController>());
  window->makeKeyAndVisible();
  return window;
}

// The host launched for a test: requests an earlier test left travelling end
// first, so that this test's transactions are tracked alone; then the host
// bundle, the delegate (when given), the launch and a key window. Call it
// under ASSERT_NO_FATAL_FAILURE.
inline void launchHost(os::foundation::testsupport::ScopedEnvironment& env,
                       std::shared_ptr<os::ui::Window>& window,
                       std::shared_ptr<os::ui::ApplicationDelegate> delegate = nullptr) {
  os::testing::runMainUntil(
      [] { return APayNetwork::defaultClient().operationQueue()->operationCount() == 0; });
  os::testing::runUntilIdle();
  writeHostInfoPlist(env);
  ASSERT_NO_FATAL_FAILURE(copyVedizeBundle(env));
  auto& app = os::ui::Application::sharedInstance();
  if (delegate) app.setDelegate(std::move(delegate));
  app.launch();
  window = showKeyWindow();
}

// The launch installation of every real component: the processor, the
// configuration, the route and the given tracker; the facade made anew.
inline void installRealComponents(const std::shared_ptr<VZPTrackManager>& tracker) {
  APayProcessorInterface::setFactory(
      [] { return std::static_pointer_cast<APayProcessorInterface>(APayProcessor::make()); });
  APConfigInterface::setShared(APConfig::make(APayProcessor::make()));
  APayRoute::install();
  VZPTrackManagerInterface::setShared(tracker);
  VedizeSDK::resetDefaultServiceForTesting();
}

// Undoes installRealComponents and what the payments installed: crash
// capture, the facade, the alert and the loading badge.
inline void removeRealComponents() {
  VZPCrashHandler::stopTrack();
  VZPCrashHandler::prepareCrashRecord(nullptr);
  VedizeSDK::resetDefaultServiceForTesting();
  VZPTrackManagerInterface::setShared(nullptr);
  APConfigInterface::setShared(nullptr);
  APayProcessorInterface::setFactory(nullptr);
  APayRouteInterface::setFactory(nullptr);
  APayAlertViewInterface::setFactory(nullptr);
  APayLoadViewInterface::setShared(nullptr);
}

// The gateway's "main" reply: "loc:openweb" of the cashier stand-in's page,
// titled "收银台", its web view limited to the loopback host.
inline CashierGatewayServer::Reply openCashierPageReply(const H5CashierServer& cashier) {
  return CashierGatewayServer::replyWith(CashierGatewayServer::h5CashierRouteReply(
      cashier.url(H5CashierServer::kCashierPath), {"127.0.0.1"}));
}

}  // namespace paysdk_e2e
