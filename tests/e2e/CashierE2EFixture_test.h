// The platform cashier end to end, no facade double (shared by the cashier's
// end-to-end tests): the application launched as the program entry launches
// it, with the platform's own login window and cashier installed
// (ApplicationInstallPlatformScreens), the platform API stand-in as the
// account and pay server, the cashier gateway stand-in with its authority
// trusted, the wallet stand-in's returns trusted (WalletAppBundleID), and
// helpers to log the player in through the login window, have the page
// pay, pick a coupon and leave the result panel.
#pragma once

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
#include "platform/pay/MVOrderCheck.h"
#include "platform/pay/MVPayNoticeView.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/e2e/PlatformLoginFixture_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/WalletApp.h"

namespace e2e {

inline constexpr const char* kPlayer = "player01";
inline constexpr const char* kSubAccount = "sub-player01-1";

class CashierE2EFixture : public GameHostFixture {
 protected:
  explicit CashierE2EFixture(std::string rootPrefix) : GameHostFixture(std::move(rootPrefix)) {}

  void SetUp() override {
    GameHostFixture::SetUp();
    installPlatformScreens();
    ASSERT_TRUE(platform_.start());
    ASSERT_TRUE(gateway_.start());
    gatewayAuthority_ = gateway_.authorityCertificateDER();
    ASSERT_TRUE(os::security::TrustedRoots::add(gatewayAuthority_));
    ASSERT_NO_FATAL_FAILURE(installPlatformFiles(bundle_));
    devicePath_ = os::foundation::Environment::devicePath();
    ShareVale::distroyInstance();
    VedizeSDK::resetDefaultServiceForTesting();
    MVOrderCheck::forgetPaysForTesting();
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

  // The program's arguments: the stand-ins (the platform API, the payment
  // gateways, the wallet application) and a device folder of the test's own.
  std::vector<std::string> launchArguments() const {
    return {"--bundle",
            bundle_,
            "--container",
            (root_ / "container").string(),
            "--device",
            (root_ / "device").string(),
            "--game-start-page=" + page_.url("/index.html"),
            "--channel-sdk-server=" + sdk_.baseURL(),
            "--channel-game-server=" + game_.baseURL(),
            "--channel-game-plain-server=" + game_.baseURL(),
            "--platform-api-server=" + platform_.hostURL(),
            "--cashier-gateway=" + gateway_.gatewayURL(),
            "--pay-log-gateway=" + gateway_.logGatewayURL(),
            std::string("--wallet-app-bundle-id=") + WalletApp::kSourceApplication};
  }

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

    ApplicationConfigure(launchArguments());
    launched_ = ApplicationLaunch();
    host_ = launched_.rootViewController;
    ASSERT_TRUE(host_ && host_->wkWebView);
    gamePage_ = std::make_unique<GamePage>(host_->wkWebView);
    ASSERT_TRUE(waitFor([&] { return host_->wkWebView->title() == "game"; }));

    ASSERT_TRUE(gamePage_->post("login"));
    std::shared_ptr<MVLoginVC> vc;
    ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(vc));
    ASSERT_TRUE(waitForReplies("loginNotify"));
    ASSERT_EQ(vc->keyWindow, nullptr);
    reportRole();
    buttonCallsAtLogin_ = button_->calls().size();
  }

  // The login window the page asked for (`vc` answers it): the password
  // form, the chooser's first sub-account, the window springing out and
  // closing.
  void logInThroughTheWindow(std::shared_ptr<MVLoginVC>& vc) {
    ASSERT_TRUE(waitFor([&] {
      auto current = MVLoginVC::current();
      return current && current->keyWindow;
    })) << "no login window";
    vc = MVLoginVC::current();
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
    std::vector<os::Value> ways;
    for (int code : codes) ways.push_back(os::Value::dict({{"z", code}, {"b", "way"}}));
    platform_.setPayWays(ways);
  }
  void setPlatformCurrency(long long coins) {
    auto ledger = platform_.ledger(kPlayer);
    ledger.platformCurrency = coins;
    platform_.setLedger(kPlayer, ledger);
  }
  void giveCoupon(const std::string& cid, const os::Value& payMoney, const os::Value& couponMoney) {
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
    return waitForCashier(lists, cpOrder);
  }
  // The cashier a pay brought up, presented over the game (the clock moves
  // 1 s) with its pay-way list answered (the `lists`-th and later request of
  // it; the clock moves 1 s more); nullptr (a failure naming `what`) when
  // none comes.
  std::shared_ptr<MVNewPayVC> waitForCashier(std::size_t lists, const std::string& what) {
    if (!waitFor([&] { return cashier() != nullptr; })) {
      ADD_FAILURE() << "no cashier for " << what;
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

}  // namespace e2e
