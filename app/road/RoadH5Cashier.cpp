// The road's pay through the payment SDK's own H5 cashier: the wallet
// application is not on the device for this pay, so the SDK asks the cashier
// gateway, whose route opens the H5 cashier stand-in's page in the engine
// (its script talks to the native side through the bundle's bridge.js). The
// player goes on to the page's confirmation window and pays there; the
// cashier closes with the page's result, which goes to the block the order
// was given with. The platform's bridge only logs that block's results (the
// cashier hears a wallet's result by its return URL alone), so the platform
// cashier stays without a result panel and the player leaves it with its
// back button, which reports nothing to the game.
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/web/LegacyWebView.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebVC.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/WalletApp.h"

namespace road {

namespace {

// The payment SDK's H5 cashier service (nullptr before the SDK made one).
std::shared_ptr<VZPWebService> h5CashierService() {
  auto route = std::dynamic_pointer_cast<APayRoute>(VedizeSDK::defaultService()->route());
  return route ? route->webService() : nullptr;
}

// The text of the H5 cashier page's element, read by script.
std::string h5PageText(const std::shared_ptr<VZPWebVC>& page, const std::string& id) {
  return page->webView()->stringByEvaluatingJavaScriptFromString(
      "(function () { var e = document.getElementById('" + id +
      "'); return e ? e.textContent : ''; })()");
}

// The logged result of the order's block ("" until there is one).
std::string orderCallbackLine(const os::testing::LogCapture& log) {
  const std::string format = MVPayPlug::kOrderCallbackLogFormat;
  const std::string prefix = format.substr(0, format.find("%@"));
  for (const auto& line : log.lines()) {
    if (line.find(prefix) != std::string::npos) return line;
  }
  return "";
}

}  // namespace

void Road::payByH5Cashier() {
  // The gateway routes the pay to the H5 cashier stand-in's page, its web
  // view limited to the loopback host. (The later pays launch the wallet
  // and never ask the gateway.)
  cashierGateway_.setReplyForAction(
      "main", CashierGatewayServer::replyWith(CashierGatewayServer::h5CashierRouteReply(
                  h5Cashier_.url(H5CashierServer::kCashierPath), {"127.0.0.1"})));
  wallet_->uninstall();
  os::testing::LogCapture log(/*quiet=*/true);
  const std::size_t notifies = replies("payNotify");
  const std::size_t launches = wallet_->launches().size();
  const std::size_t routes = cashierGateway_.requestsWithAction("main").size();

  auto cashier = openCashier("6");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return cashierGateway_.requestsWithAction("main").size() > routes; },
          "the cashier gateway's route (\"main\")");
  require(wallet_->launches().size() == launches, "the uninstalled wallet was launched");

  // The H5 cashier's page, loaded over TLS, its script run and told by the
  // bridge that the page has finished.
  std::shared_ptr<VZPWebService> service;
  std::shared_ptr<VZPWebVC> page;
  waitFor(
      [&] {
        service = h5CashierService();
        page = service ? service->currentWebVC() : nullptr;
        return page && page->progress() && !page->webView()->isLoading();
      },
      "the H5 cashier's page");
  os::testing::advance(VZPWebService::kSlideDuration + 0.1);  // the slide up
  auto waitForText = [&](const std::shared_ptr<VZPWebVC>& shown, const std::string& id,
                         const std::string& expected, const std::string& what) {
    waitFor([&] { return h5PageText(shown, id) == expected; },
            what + " (#" + id + " \"" + expected + "\")");
  };
  waitForText(page, "state", "finished", "the H5 cashier's page to hear 'h5PageFinished'");
  require(page->titleLabel()->text() == H5CashierServer::kCashierTitle,
          "the H5 cashier's title is \"" + page->titleLabel()->text() + "\"");
  screen("h5-cashier");

  // The player taps the page's own buttons (element.click(), after the
  // evaluation has returned).
  auto tapH5 = [&](const std::shared_ptr<VZPWebVC>& shown, const std::string& id) {
    const std::string tapped = shown->webView()->stringByEvaluatingJavaScriptFromString(
        "(function () { var e = document.getElementById('" + id +
        "'); if (!e) return ''; setTimeout(function () { e.click(); }, 0); return 'tapped'; })()");
    require(tapped == "tapped", "cannot tap #" + id + " on the H5 cashier's page");
  };
  // "next": the page opens its confirmation window, pushed in the cashier.
  tapH5(page, "next");
  waitFor([&] { return service->naviVC() && service->naviVC()->viewControllers().size() == 2; },
          "the H5 cashier's second window");
  os::testing::advance(1);  // the push
  auto confirm = service->currentWebVC();
  require(confirm && confirm != page, "the H5 cashier shows no second page");
  waitFor([&] { return !confirm->webView()->isLoading(); }, "the H5 cashier's second page");
  waitForText(confirm, "state", "finished", "the second page to hear 'h5PageFinished'");
  require(confirm->titleLabel()->text() == H5CashierServer::kSecondTitle,
          "the second page's title is \"" + confirm->titleLabel()->text() + "\"");
  screen("h5-cashier-confirm");

  // "pay": the page exits with its pay result; the whole cashier slides down
  // and its result goes to the order's block.
  tapH5(confirm, "pay");
  waitFor([&] { return service->phase() != VZPWebService::Phase::Open; },
          "the H5 cashier to close");
  os::testing::advance(VZPWebService::kSlideDuration + 0.1);  // the slide down
  waitFor([&] { return service->phase() == VZPWebService::Phase::Closed; },
          "the H5 cashier to be gone");
  std::string result;
  waitFor(
      [&] {
        result = orderCallbackLine(log);
        return !result.empty();
      },
      "the order's block to hear the H5 cashier's result");
  require(result.find("9000") != std::string::npos,
          "the H5 cashier's result is not paid (9000): " + result);
  roadLog_ << "h5-cashier: the order's block heard: " << result << "\n";
  bridge_.note("the H5 cashier paid; its result went to the order's block only");
  screen("h5-cashier-closed");

  // The platform cashier heard nothing: the player leaves it.
  auto nav = cashierNav();
  require(nav != nullptr, "the platform cashier closed with the H5 cashier");
  tapView(os::testing::findViewByAccessibilityIdentifier(nav->view(), "MV_nav_back"),
          "the cashier's back button");
  os::testing::advance(1);
  waitFor([&] { return cashierNav() == nullptr; }, "the cashier to close");
  wallet_->install();
  bridge_.flush();
  require(replies("payNotify") == notifies,
          "the game heard \"payNotify\" for a pay whose cashier was left");
  screen("after-h5-cashier");
}

}  // namespace road
