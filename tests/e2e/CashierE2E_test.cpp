// The platform cashier end to end, no facade double: the application is
// launched as the program entry launches it, with the platform's own login
// window and cashier installed (ApplicationInstallPlatformScreens). The
// player logs in through the login window against the platform API stand-in
// (as the account and pay server); the page's "pay" goes signed to the
// channel ("order/index"), the channel opens the cashier through the facade,
// and the cashier pays over loopback HTTP:
//   - by the wallet application: "Vedizeapp/apppayios", MVPayPlug and
//     VedizeSDK hand the signed order to the wallet stand-in, which returns
//     by the application's own scheme with "safepay"; the delegate, the
//     channel and the facade hand it to the payment SDK, whose standby block
//     reaches MVPayPlug and the result panel;
//   - by platform currency with a coupon (the ledger is debited);
//   - by the H5 pay page: the player comes back from the payment
//     application, the pending panel shows and the poll asks every 2 s on
//     the manual clock until the page's pay link has marked the order paid.
// The panel's "返回游戏" reports through the channel: the page hears
// "payNotify" with status "1" (paid) or "2" (not paid). Money that is not
// whole yuan toasts and opens nothing; the back button answers nothing.
// The floating button is the recording double (no real one yet).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayNoticeView.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/ui/ROZWindowManager.h"
#include "tests/e2e/CashierE2EFixture_test.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

using os::Value;

class CashierE2E : public CashierE2EFixture {
 protected:
  CashierE2E() : CashierE2EFixture("cashier-e2e-") {}
};

TEST_F(CashierE2E, WalletPaidAndCancelledReachThePageThroughSafepay) {
  launchAndLogIn();
  setWays({5});
  wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  struct Case {
    WalletApp::Answer answer;
    const char* cpOrder;
    const char* orderID;
    const char* panelText;
    const char* status;
  } cases[] = {
      {WalletApp::Answer::Paid, "cp-w1", "ZELT000001", MVPayPlug::kPaidMessage, "1"},
      {WalletApp::Answer::Cancelled, "cp-w2", "ZELT000002", MVPayPlug::kCancelledMessage, "2"},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpOrder);
    ++n;
    wallet_->setAnswer(c.answer);
    auto cashierVC = pagePays(c.cpOrder, "6");
    ASSERT_NE(cashierVC, nullptr);
    expectSignedOrder(c.cpOrder, "6");
    EXPECT_EQ(cashierVC->payStyle, MVNewPayVC::kVedizeApp);
    EXPECT_EQ(buttonCalls().back(), "hide");

    ASSERT_TRUE(tapButton(cashierVC->payBtn));
    // The signed order string goes to the wallet by its scheme; the wallet
    // answers by the application's own scheme with "safepay".
    ASSERT_TRUE(waitFor([&] { return wallet_->returnURLs().size() == n; }));
    const auto body = lastBody("Vedizeapp/apppayios");
    EXPECT_EQ(body["z"], Value("zfb"));
    EXPECT_EQ(body["p"], Value("6"));
    EXPECT_EQ(body["c"], Value(kPlayer));
    EXPECT_EQ(body["tr"], Value(kSubAccount));
    EXPECT_EQ(body["d"], Value(ChannelSDKServer::kRoleID));
    EXPECT_EQ(body["n"], Value(c.orderID)) << "the channel's order rides along";
    const auto launch = wallet_->launches().back();
    EXPECT_EQ(launch.fromAppUrlScheme, std::string("CkplwhSnkKklHekyvg") + kGameID);
    EXPECT_EQ(launch.requestType, "SafePay");
    EXPECT_TRUE(os::hasPrefix(wallet_->returnURLs().back(),
                              std::string("CkplwhSnkKklHekyvg") + kGameID + "://safepay?"));

    // The payment SDK's standby block sets MVPayPlug's result; the panel shows it.
    ASSERT_TRUE(waitFor([&] { return cashierVC->noticeView()->superview() != nullptr; }));
    EXPECT_EQ(cashierVC->noticeView()->statusL.lock()->text(), c.panelText);
    EXPECT_EQ(cashierVC->coverView()->superview(), ROZWindowManager::topWindow());
    EXPECT_EQ(MVPayPlug::sharedInstance().vedizeResultDic()["resultStatus"],
              Value(c.answer == WalletApp::Answer::Paid ? "9000" : "6001"));
    EXPECT_TRUE(gamePage_->repliesWithAction("payNotify").size() == n - 1)
        << "nothing is reported before the player leaves the panel";

    backToGame(cashierVC);
    ASSERT_TRUE(waitForReplies("payNotify", n));
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"],
              notify(c.orderID, c.cpOrder, c.status));
    EXPECT_EQ(nav(), nullptr);
    EXPECT_EQ(cashierVC->coverView()->superview(), nullptr);
    EXPECT_EQ(buttonCalls().back(), "show");
  }
  EXPECT_EQ(wallet_->launches().size(), 2u);
  EXPECT_EQ(platform_.apiRequestCount("Vedizeapp/apppayios"), 2u);
}

TEST_F(CashierE2E, PlatformCurrencyWithACouponDebitsTheLedgerAndReportsPaid) {
  launchAndLogIn();
  setWays({1, 2});  // code 1 is platform currency (3 in the cashier)
  platform_.setDiscount(Value("0.9"));
  setPlatformCurrency(100);
  giveCoupon("c-5", Value("5"), Value("2"));
  auto c = pagePays("cp-p1", "6");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->payStyle, MVNewPayVC::kPlatformCurrency);
  EXPECT_EQ(c->realMoneyL.lock()->text(), "54平台币") << "6 yuan at 0.9";

  // The coupon picker from the cashier's coupon button.
  ASSERT_NO_FATAL_FAILURE(pickFirstCoupon(c));
  EXPECT_EQ(MVCashierOrder::current().couponId, Value("c-5"));
  EXPECT_EQ(c->realMoneyL.lock()->text(), "36平台币") << "(6 - 2) yuan at 0.9";

  ASSERT_TRUE(tapButton(c->payBtn));
  ASSERT_TRUE(waitForReplies("payNotify"));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[0]["data"],
            notify("ZELT000001", "cp-p1", "1"));
  const auto body = lastBody("Ttbpaynew/ttbnew");
  EXPECT_EQ(body["z"], Value("ptb"));
  EXPECT_EQ(body["p"], Value("60"));
  EXPECT_EQ(body["b"], Value("36"));
  EXPECT_EQ(body["cid"], Value("c-5"));
  const auto ledger = platform_.ledger(kPlayer);
  EXPECT_EQ(ledger.platformCurrency, 64);
  EXPECT_TRUE(ledger.coupons.empty()) << "the coupon is used up";
  os::testing::advance(1);
  EXPECT_EQ(nav(), nullptr);
  EXPECT_TRUE(MVCashierOrder::current().couponId.isNil());
}

TEST_F(CashierE2E, H5PagePaidWhileThePlayerIsAwayIsFoundByThePoll) {
  launchAndLogIn();
  setWays({2});
  auto c = pagePays("cp-h1", "6");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->payStyle, MVNewPayVC::kVedizeH5);
  ASSERT_TRUE(tapButton(c->payBtn));
  ASSERT_TRUE(waitFor([&] { return nav() && nav()->viewControllers().size() == 2; }));
  os::testing::advance(1);
  auto page = std::dynamic_pointer_cast<MVWebPayVC>(nav()->viewControllers().back());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(platform_.payOrders().size(), 1u);
  const auto number = platform_.payOrders()[0].number;
  EXPECT_EQ(page->url, platform_.hostURL() + "/paypage/h5/" + number);
  // The pay page is loaded over HTTP; its pay link sends the player on.
  ASSERT_TRUE(waitFor([&] {
    return page->webView()->page().hasDocument() &&
           os::containsString(page->webView()->page().body(), "立即支付");
  }));
  EXPECT_TRUE(os::containsString(page->webView()->page().body(), platform_.payLink(number)));

  // Off to the payment application and back before it has confirmed: the
  // page tells the cashier, which shows the pending panel and asks at once.
  auto& app = os::ui::Application::sharedInstance();
  app.enterBackground();
  app.enterForeground();
  os::testing::advance(1);
  EXPECT_EQ(nav()->viewControllers().size(), 1u) << "the cashier popped the page";
  auto panel = c->noticeView();
  ASSERT_EQ(panel->superview(), c->coverView());
  EXPECT_EQ(c->coverView()->superview(), ROZWindowManager::topWindow());
  EXPECT_EQ(panel->statusL.lock()->text(), MVNewPayVC::kPendingText);
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("Pay/getUserSuccess") == 1; }));
  os::testing::advance(MVNewPayVC::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("Pay/getUserSuccess") == 2; }));
  EXPECT_EQ(panel->statusL.lock()->text(), MVNewPayVC::kPendingText);

  // The payment application confirms: its visit of the pay link.
  const std::string link = platform_.payLink(number);
  const std::size_t slash = link.find('/', link.find("://") + 3);
  auto paid = httplib::Client(link.substr(0, slash)).Get(link.substr(slash));
  ASSERT_TRUE(paid && paid->status == 200);
  os::testing::advance(MVNewPayVC::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return panel->statusL.lock()->text() == MVNewPayVC::kPaidMessage; }));
  EXPECT_EQ(c->timer(), nullptr);
  os::testing::advance(10);
  EXPECT_EQ(platform_.apiRequestCount("Pay/getUserSuccess"), 3u);
  EXPECT_TRUE(gamePage_->repliesWithAction("payNotify").empty());

  backToGame(c);
  ASSERT_TRUE(waitForReplies("payNotify"));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[0]["data"],
            notify("ZELT000001", "cp-h1", "1"));
  EXPECT_EQ(nav(), nullptr);
}

TEST_F(CashierE2E, MoneyNotInWholeYuanToastsAndOpensNothing) {
  launchAndLogIn();
  const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
  ASSERT_TRUE(gamePage_->post("pay", orderOf("cp-x1", "6.00")));
  ASSERT_TRUE(waitFor(
      [&] { return os::testing::findViewByText(MVNewPayVC::kBadMoneyMessage) != nullptr; }));
  expectSignedOrder("cp-x1", "6.00");
  os::testing::advance(1);
  EXPECT_EQ(os::ui::presentedViewController(*host_), nullptr);
  EXPECT_EQ(platform_.apiRequestCount("pay/getPayWayios"), lists);
  EXPECT_TRUE(buttonCalls().empty()) << "the floating button stays";
  os::testing::advance(5);
  EXPECT_TRUE(gamePage_->repliesWithAction("payNotify").empty());

  // The next order in whole yuan opens the cashier.
  ASSERT_NE(pagePays("cp-x2", "6"), nullptr);
}

TEST_F(CashierE2E, TheBackButtonClosesTheCashierWithoutAnAnswer) {
  launchAndLogIn();
  giveCoupon("c-1", Value("5"), Value("2"));
  auto c = pagePays("cp-b1", "6");
  ASSERT_NE(c, nullptr);
  ASSERT_NO_FATAL_FAILURE(pickFirstCoupon(c));
  ASSERT_FALSE(MVCashierOrder::current().couponId.isNil());

  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
  os::testing::advance(1);
  EXPECT_EQ(nav(), nullptr);
  EXPECT_TRUE(MVCashierOrder::current().couponId.isNil());
  EXPECT_TRUE(MVCashierOrder::current().realMoney.isNil());
  EXPECT_EQ(buttonCalls(), (std::vector<std::string>{"hide", "show"}));
  os::testing::advance(10);
  EXPECT_TRUE(gamePage_->repliesWithAction("payNotify").empty());
  EXPECT_TRUE(platform_.payOrders().empty());
  EXPECT_EQ(platform_.ledger(kPlayer).coupons.size(), 1u) << "the coupon is not used";
}

}  // namespace
}  // namespace e2e
