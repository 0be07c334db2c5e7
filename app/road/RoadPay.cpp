// The road's payments: wallet, platform currency with a coupon, H5 page,
// cancelled wallet.
#include <ctime>
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "game/ViewController.h"
#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Geometry.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Presentation.h"
#include "os/web/LegacyWebView.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVWebPayVC.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/WalletApp.h"

namespace road {

std::shared_ptr<MVBaseNav> Road::cashierNav() const {
  if (!launched_.window) return nullptr;
  auto root = launched_.window->rootViewController();
  if (!root) return nullptr;
  return std::dynamic_pointer_cast<MVBaseNav>(os::ui::presentedViewController(*root));
}

std::shared_ptr<MVNewPayVC> Road::openCashier(const std::string& money) {
  const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
  const std::string previous = cpOrder_;
  bridge_.flush();
  tapPage(money == "6" ? SampleGamePage::kPay6 : SampleGamePage::kPay10,
          "the page's button \"支付 " + money + " 元\"");
  waitFor([&] { return cashierNav() != nullptr; }, "the cashier");
  // The page's order (its own number) as the page posted it.
  waitFor(
      [&] {
        page_->refresh();
        cpOrder_ = os::describe(page_->lastPay()["game_order_sn"]);
        return !page_->lastPay().isNil() && cpOrder_ != previous;
      },
      "the page's \"pay\" in its log");
  require(page_->lastPay()["money"] == Value(money),
          "the page's order asks for " + os::describe(page_->lastPay()["money"]));
  auto nav = cashierNav();
  require(!nav->viewControllers().empty(), "the cashier's navigation controller is empty");
  auto cashier = std::dynamic_pointer_cast<MVNewPayVC>(nav->viewControllers().front());
  require(cashier != nullptr, "the presented controller is not the cashier");
  waitFor([&] { return platform_.apiRequestCount("pay/getPayWayios") > lists; },
          "the pay-way list request");
  waitFor([&] { return cashier->payStyle != MVNewPayVC::kNone; }, "the pay-way list");
  os::testing::advance(1);  // the presentation and the spinner settle
  return cashier;
}

void Road::chooseWay(const std::shared_ptr<MVNewPayVC>& cashier, std::uint64_t style,
                     const std::string& what) {
  if (cashier->payStyle != style) {
    tapView(cashier->buttonForPayStyle(style), what);
    os::testing::runUntilIdle();
  }
  require(cashier->payStyle == style, what + " was not selected");
}

void Road::expectPayNotify(std::size_t count, const std::string& cpOrder,
                           const std::string& status) {
  waitForReply("payNotify", count);
  const Value notify = page_->repliesWithAction("payNotify")[count - 1];
  require(notify["data"]["status"] == Value(status),
          "\"payNotify\" has status " + os::describe(notify["data"]["status"]) + ", not " + status);
  require(notify["data"]["cp_order"] == Value(cpOrder),
          "\"payNotify\" names the order " + os::describe(notify["data"]["cp_order"]) + ", not " +
              cpOrder);
  waitForPage(
      [&](const SampleGamePage::Shown& shown) {
        return shown.payStatus == status && shown.payOrder == cpOrder;
      },
      "the pay result " + cpOrder + " status " + status);
}

std::shared_ptr<MVNewPayVC> Road::waitForCashier(const std::string& what) {
  std::shared_ptr<MVNewPayVC> cashier;
  waitFor(
      [&] {
        auto nav = cashierNav();
        if (!nav || nav->viewControllers().empty()) return false;
        cashier = std::dynamic_pointer_cast<MVNewPayVC>(nav->viewControllers().front());
        return cashier && cashier->payStyle != MVNewPayVC::kNone;
      },
      what);
  os::testing::advance(1);  // the presentation and the spinner settle
  return cashier;
}

void Road::payWithWallet(const std::shared_ptr<MVNewPayVC>& cashier, const std::string& message,
                         const std::string& shot) {
  const std::size_t launches = wallet_->launches().size();
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return wallet_->launches().size() > launches; }, "the wallet application");
  waitFor([&] { return cashier->noticeView()->superview() != nullptr; },
          "the result panel after the wallet");
  os::testing::advance(0.5);
  if (!shot.empty()) screen(shot);
  require(cashier->noticeView()->statusL.lock()->text() == message,
          "the result panel shows \"" + cashier->noticeView()->statusL.lock()->text() + "\"");
}

void Road::closePanel(const std::shared_ptr<MVNewPayVC>& cashier) {
  tapText(cashier->noticeView(), "返回游戏");
  os::testing::advance(1);
  waitFor([&] { return cashierNav() == nullptr; }, "the cashier to close");
}

void Road::payByWallet() {
  wallet_->setAnswer(WalletApp::Answer::Paid);
  auto cashier = openCashier("6");
  screen("cashier");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  screen("cashier-wallet");
  payWithWallet(cashier, MVPayPlug::kPaidMessage, "wallet-paid");
  const auto returns = wallet_->returnURLs();
  require(
      !returns.empty() && returns.back().rfind(kHostScheme + std::string("://safepay?"), 0) == 0,
      "the wallet did not come back by the application's scheme");
  closePanel(cashier);
  expectPayNotify(1, cpOrder_, "1");
  screen("after-wallet-pay");
}

void Road::payByPlatformCurrencyWithCoupon() {
  auto cashier = openCashier("10");
  chooseWay(cashier, MVNewPayVC::kPlatformCurrency, "the platform currency row");
  screen("cashier-platform-currency");
  tapView(cashier->couponsBtn.lock(), "the coupon button");
  os::testing::advance(1);
  std::shared_ptr<MVCouponsVC> picker;
  waitFor(
      [&] {
        picker = std::dynamic_pointer_cast<MVCouponsVC>(
            os::ui::topPresentedViewController(launched_.window->rootViewController()));
        return picker && !picker->dataSource().empty();
      },
      "the coupon list");
  picker->tableView->layoutIfNeeded();
  screen("coupons");
  require(!picker->tableView->visibleCells().empty(), "the coupon list shows no cell");
  auto cell = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[0]);
  require(cell != nullptr, "the coupon list's cell is no coupon cell");
  // os/ui attaches a cell's content view on top of the subviews its scene
  // put on the cell itself, so the coupon's button lies under it and a tap
  // does not reach it; until the content view goes to the back, the road
  // presses the button's action (and says so in road.log).
  auto use = cell->btn.lock();
  require(use && use->isEnabled() && !use->isHidden(), "the coupon has no usable button");
  if (!os::testing::tap(use)) {
    roadLog_ << "pay-ptb: the tap on the coupon's button did not land (the cell's content "
                "view covers it); its action was sent instead\n";
    use->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
  }
  os::testing::advance(1);
  require(MVCashierOrder::current().couponId == Value(kCouponId), "the coupon was not chosen");
  screen("cashier-with-coupon");
  const std::size_t pays = platform_.apiRequestCount("Ttbpaynew/ttbnew");
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return platform_.apiRequestCount("Ttbpaynew/ttbnew") > pays; },
          "the platform currency pay request");
  const Value body = platform_.apiRequestsTo("Ttbpaynew/ttbnew").back().parameters;
  require(body["cid"] == Value(kCouponId), "the pay request does not carry the coupon");
  // 10 yuan less the 3-yuan coupon, in platform currency (10 per yuan).
  require(body["p"] == Value("100") && body["b"] == Value("70"),
          "the pay request sends " + os::describe(body["p"]) + " and " + os::describe(body["b"]) +
              ", not 100 and 70");
  expectPayNotify(2, cpOrder_, "1");
  os::testing::advance(1);
  waitFor([&] { return cashierNav() == nullptr; }, "the cashier to close");
  require(platform_.ledger(kAccount).platformCurrency == kPlatformCurrency - 70,
          "the platform currency balance is " +
              std::to_string(platform_.ledger(kAccount).platformCurrency));
  screen("after-platform-currency-pay");
}

void Road::payByH5Page() {
  auto cashier = openCashier("10");
  chooseWay(cashier, MVNewPayVC::kVedizeH5, "the H5 pay row");
  screen("cashier-h5");
  const std::size_t orders = platform_.payOrders().size();
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return cashierNav() && cashierNav()->viewControllers().size() == 2; },
          "the H5 pay page");
  os::testing::advance(1);
  auto payPage = std::dynamic_pointer_cast<MVWebPayVC>(cashierNav()->viewControllers().back());
  require(payPage != nullptr, "the pushed controller is not the pay page");
  waitFor([&] { return platform_.payOrders().size() > orders; }, "the H5 order");
  const std::string number = platform_.payOrders().back().number;
  auto web = payPage->webView();
  waitFor([&] { return web->page().hasDocument() && !web->isLoading(); }, "the H5 pay page's load");
  os::testing::advance(0.5);
  screen("h5-pay-page");
  // The player pays on the page: its pay link ("立即支付"), read and tapped
  // in the page.
  const std::string link = web->stringByEvaluatingJavaScriptFromString(
      "(function () { var a = document.getElementById('pay'); return a ? a.href : ''; })()");
  require(!link.empty(), "the H5 pay page has no pay link");
  const std::string tapped = web->stringByEvaluatingJavaScriptFromString(
      "(function () { var a = document.getElementById('pay'); "
      "setTimeout(function () { a.click(); }, 0); return 'tapped'; })()");
  require(tapped == "tapped", "cannot tap the H5 pay page's pay link");
  waitFor(
      [&] {
        for (const auto& order : platform_.payOrders()) {
          if (order.number == number) return order.paid;
        }
        return false;
      },
      "the pay link to mark the order " + number + " paid");
  waitFor([&] { return !web->isLoading(); }, "the pay link's page");
  screen("h5-pay-link");
  // Back to the cashier.
  tapView(os::testing::findViewByAccessibilityIdentifier("MV_nav_back"), "the back button");
  os::testing::advance(1);
  waitFor([&] { return cashier->noticeView()->superview() != nullptr; }, "the pending panel");
  screen("h5-pending");
  // The poll asks at once (then every 2 s on the clock); the order was paid
  // on the page, so its first answer is "1".
  auto status = [&] { return cashier->noticeView()->statusL.lock()->text(); };
  waitFor([&] { return platform_.apiRequestCount("Pay/getUserSuccess") >= 1; },
          "the poll (Pay/getUserSuccess)");
  waitFor([&] { return status() == MVNewPayVC::kPaidMessage; }, "the poll to hear the payment");
  require(cashier->timer() == nullptr, "the poll still runs after the payment");
  screen("h5-paid");
  closePanel(cashier);
  expectPayNotify(3, cpOrder_, "1");
  screen("after-h5-pay");
}

void Road::payByWalletCancelled() {
  wallet_->setAnswer(WalletApp::Answer::Cancelled);
  auto cashier = openCashier("6");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  payWithWallet(cashier, MVPayPlug::kCancelledMessage, "wallet-cancelled");
  closePanel(cashier);
  expectPayNotify(4, cpOrder_, "2");
  screen("after-cancelled-pay");
}

// --- user centre ------------------------------------------------------------------------

}  // namespace road
