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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/Httplib.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "paysdk/APConfigInterface.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayGatewayConfig.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayProcessorInterface.h"
#include "paysdk/APayRouteInterface.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/ROZHelperBtnRecorder.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayNoticeView.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

using os::Value;

constexpr const char* kPlayer = "player01";
constexpr const char* kSubAccount = "sub-player01-1";

class CashierE2E : public GameHostFixture {
 protected:
  CashierE2E() : GameHostFixture("cashier-e2e-") {}

  void SetUp() override {
    GameHostFixture::SetUp();
    installPlatformScreens();
    ASSERT_TRUE(platform_.start());
    ASSERT_TRUE(gateway_.start());
    gatewayAuthority_ = gateway_.authorityCertificateDER();
    ASSERT_TRUE(os::security::TrustedRoots::add(gatewayAuthority_));
    // The platform's files in the application bundle: MV.plist, the channel
    // folder and the assembled ZURAR.bundle (login window and cashier).
    const fs::path bundle(bundle_);
    fs::copy_file(fs::path(sourceDir()) / "resources" / "MV.plist", bundle / "MV.plist");
    fs::copy(fs::path(sourceDir()) / "resources" / "MVAppInfo", bundle / "MVAppInfo",
             fs::copy_options::recursive);
    const char* binary = std::getenv("GH_BINARY_DIR");
    const fs::path zurar =
        fs::path(binary ? binary : ".") / "platform/ui/refresh/bundle/ZURAR.bundle";
    ASSERT_TRUE(fs::is_directory(zurar)) << "ZURAR.bundle not built (GH_BINARY_DIR)";
    fs::create_directories(bundle / "ZURAR.bundle");
    for (const auto& entry : fs::directory_iterator(zurar)) {
      fs::create_symlink(entry.path(), bundle / "ZURAR.bundle" / entry.path().filename());
    }
    devicePath_ = os::foundation::Environment::devicePath();
    ShareVale::distroyInstance();
    VedizeSDK::resetDefaultServiceForTesting();
    ROZHelperBtnInterface::install(button_);
  }

  void TearDown() override {
    if (wallet_) wallet_->uninstall();
    if (auto vc = MVLoginVC::current()) {
      if (vc->keyWindow) vc->keyWindow->setHidden(true);
      vc->keyWindow = nullptr;
    }
    os::testing::advance(3);  // toasts fade out and leave
    os::testing::discardPendingWork();
    ROZHelperBtnInterface::install(nullptr);
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
    // What the launch installed for the payment SDK.
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APConfigInterface::setShared(nullptr);
    APayRouteInterface::setFactory(nullptr);
    APayAlertViewInterface::setFactory(nullptr);
    APayLoadViewInterface::setShared(nullptr);
    APayGatewayConfig::resetForTesting();
    os::security::TrustedRoots::remove(gatewayAuthority_);
    gateway_.stop();
    GameHostFixture::TearDown();
    os::foundation::Environment::setDevicePath(devicePath_);
  }

  // --- launch and login ------------------------------------------------------------

  // Launches as the program entry does, with the platform API stand-in, the
  // payment gateways and a device folder of the test's own; then the player
  // logs in through the login window (password, the chooser's first
  // sub-account) and the page reports the role.
  void launchAndLogIn() {
    PlatformAPIServer::Account player;
    player.name = kPlayer;
    player.password = "secret1";
    player.subAccounts = {{kSubAccount, "一号", "sign-1", "1747699300"}};
    player.lastSubAccount = kSubAccount;
    platform_.addAccount(player);

    ApplicationConfigure(
        {"--bundle", bundle_, "--container", (root_ / "container").string(), "--device",
         (root_ / "device").string(), "--game-start-page=" + page_.url("/index.html"),
         "--channel-sdk-server=" + sdk_.baseURL(), "--channel-game-server=" + game_.baseURL(),
         "--channel-game-plain-server=" + game_.baseURL(),
         "--platform-api-server=" + platform_.hostURL(),
         "--cashier-gateway=" + gateway_.gatewayURL(),
         "--pay-log-gateway=" + gateway_.logGatewayURL()});
    launched_ = ApplicationLaunch();
    host_ = launched_.rootViewController;
    ASSERT_TRUE(host_ && host_->wkWebView);
    gamePage_ = std::make_unique<GamePage>(host_->wkWebView);
    ASSERT_TRUE(waitFor([&] { return host_->wkWebView->title() == "game"; }));

    ASSERT_TRUE(gamePage_->post("login"));
    ASSERT_TRUE(waitFor([&] {
      auto vc = MVLoginVC::current();
      return vc && vc->keyWindow;
    }));
    auto vc = MVLoginVC::current();
    ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
    ASSERT_TRUE(type(vc->pwdView()->nameF, kPlayer));
    ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret1"));
    ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
    ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
    os::testing::advance(MVLoginVC::kGateDelay);
    auto chooser = vc->subNameView();
    ASSERT_TRUE(
        waitFor([&] { return chooser && chooser->superview() && !chooser->dataSource.empty(); }));
    if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
    auto row = os::testing::findViewByText(chooser, "一号");
    ASSERT_TRUE(row && os::testing::tap(row->superview()));
    ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("Index/adddllog") == 1; }));
    ASSERT_TRUE(waitFor([&] {
      return !os::graphics::isIdentity(vc->loginView.lock()->transform()) || !vc->keyWindow;
    }));
    os::testing::advance(MVLoginVC::kSpringOutDuration);
    os::testing::advance(MVLoginVC::kCloseDuration);
    ASSERT_TRUE(waitForReplies("loginNotify"));
    ASSERT_EQ(vc->keyWindow, nullptr);
    reportRole();
    buttonCallsAtLogin_ = button_->calls().size();
  }

  // What the cashier asked of the floating button since the login.
  std::vector<std::string> buttonCalls() const {
    const auto& calls = button_->calls();
    return std::vector<std::string>(calls.begin() + static_cast<long>(buttonCallsAtLogin_),
                                    calls.end());
  }

  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = root ? os::testing::findViewByText(root, text) : nullptr;
    EXPECT_TRUE(view) << "no " << text << "\n" << (root ? os::testing::dumpViewTree(root) : "");
    return view && os::testing::tap(view);
  }
  static bool type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text) {
    auto f = field.lock();
    return f && os::testing::typeText(f, text);
  }

  // --- the ledger ------------------------------------------------------------------

  void setWays(std::initializer_list<int> codes) {
    std::vector<Value> ways;
    for (int code : codes) ways.push_back(Value::dict({{"z", code}, {"b", "way"}}));
    platform_.setPayWays(ways);
  }
  void setPlatformCurrency(long long coins) {
    auto ledger = platform_.ledger(kPlayer);
    ledger.platformCurrency = coins;
    platform_.setLedger(kPlayer, ledger);
  }
  void giveCoupon(const std::string& cid, const Value& payMoney, const Value& couponMoney) {
    auto ledger = platform_.ledger(kPlayer);
    PlatformAPIServer::Coupon coupon;
    coupon.cid = cid;
    coupon.payMoney = payMoney;
    coupon.couponMoney = couponMoney;
    ledger.coupons.push_back(coupon);
    platform_.setLedger(kPlayer, ledger);
  }
  os::Value lastBody(const char* apiPath) const {
    const auto seen = platform_.apiRequestsTo(apiPath);
    return seen.empty() ? os::Value() : seen.back().parameters;
  }

  // --- the cashier -----------------------------------------------------------------

  // The page's order with the money.
  os::Value orderOf(const std::string& cpOrder, const std::string& money) const {
    auto o = os::MutableDict::from(order(cpOrder));
    o.set("money", money);
    return o.value();
  }
  std::shared_ptr<MVBaseNav> nav() const {
    return std::dynamic_pointer_cast<MVBaseNav>(os::ui::presentedViewController(*host_));
  }
  std::shared_ptr<MVNewPayVC> cashier() const {
    auto n = nav();
    if (!n || n->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<MVNewPayVC>(n->viewControllers().front());
  }
  // The page asks to pay; the channel's order comes back, the cashier opens
  // over the game and its pay-way list answers.
  std::shared_ptr<MVNewPayVC> pagePays(const std::string& cpOrder, const std::string& money) {
    const std::size_t orders = sdk_.requestCount("order/index");
    const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
    EXPECT_TRUE(gamePage_->post("pay", orderOf(cpOrder, money)));
    EXPECT_TRUE(waitFor([&] { return sdk_.requestCount("order/index") > orders; }));
    if (!waitFor([&] { return cashier() != nullptr; })) {
      ADD_FAILURE() << "no cashier for " << cpOrder;
      return nullptr;
    }
    os::testing::advance(1);  // the presentation
    auto c = cashier();
    EXPECT_TRUE(waitFor([&] {
      return platform_.apiRequestCount("pay/getPayWayios") > lists &&
             !MVProgressHUD::HUDForView(c->view());
    }));
    os::testing::advance(1);
    return c;
  }
  // The order signed to the channel: the signature over the super user,
  // the platform, the cp order, the game, the random and the role key.
  void expectSignedOrder(const std::string& cpOrder, const std::string& money) {
    auto requests = sdk_.requestsTo("order/index");
    ASSERT_FALSE(requests.empty());
    auto form = requests.back().form;
    const std::string random = recordedRandom(requests.back());
    EXPECT_EQ(form["sign"], md5(std::string(ChannelSDKServer::kSuperUserID) + "256" + cpOrder +
                                kGameID + random + kRoleKey));
    EXPECT_EQ(form["game_order_sn"], cpOrder);
    EXPECT_EQ(form["money"], money);
  }
  static bool tapButton(const std::weak_ptr<os::ui::Button>& button) {
    auto b = button.lock();
    EXPECT_TRUE(b && b->isEnabled());
    return b && os::testing::tap(b);
  }
  // The coupon button opens the picker; the player taps "使用" on the first
  // coupon listed and the picker closes.
  void pickFirstCoupon(const std::shared_ptr<MVNewPayVC>& c) {
    ASSERT_TRUE(tapButton(c->couponsBtn));
    os::testing::advance(1);
    auto picker = std::dynamic_pointer_cast<MVCouponsVC>(os::ui::topPresentedViewController(host_));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([&] { return !picker->dataSource().empty(); }));
    picker->tableView->layoutIfNeeded();
    ASSERT_FALSE(picker->tableView->visibleCells().empty());
    auto cell = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[0]);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(tapButton(cell->btn)) << os::testing::dumpViewTree(cell);
    os::testing::advance(1);
    ASSERT_EQ(os::ui::topPresentedViewController(host_), nav()) << "the pick closed the picker";
  }
  // The result panel's "返回游戏": the cashier closes and reports.
  void backToGame(const std::shared_ptr<MVNewPayVC>& c) {
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "返回游戏")));
    os::testing::advance(1);
  }
  os::Value notify(const std::string& orderID, const std::string& cpOrder,
                   const std::string& status) const {
    return os::Value::dict({{"status", status},
                            {"order_id", orderID},
                            {"channel_order", orderID},
                            {"cp_order", cpOrder}});
  }

  std::string devicePath_;
  PlatformAPIServer platform_{PlatformAPIServer::Role::AccountServer};
  CashierGatewayServer gateway_;
  os::Data gatewayAuthority_;
  std::shared_ptr<WalletApp> wallet_;
  std::shared_ptr<ROZHelperBtnRecorder> button_ = std::make_shared<ROZHelperBtnRecorder>();
  std::size_t buttonCallsAtLogin_ = 0;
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
