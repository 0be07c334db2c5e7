// Pay replies that come after the player closed the cashier, end to end: the
// application launched as the program entry launches it, with the
// platform's own login window and cashier; the player logs in through the
// login window against the platform API stand-in (the account and pay
// server) and the page's "pay" goes through the channel to the cashier. The
// stand-in holds a pay reply while the player taps the cashier's back
// button; once it is let go, the game hears the outcome of the money the
// stand-in's ledger took ("payNotify"), and the time store hears of a paid
// order. A wallet order that comes back after the player left does not
// launch the wallet: the game hears the order cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "os/foundation/Environment.h"
#include "os/foundation/NotificationCenter.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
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
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

using os::Value;

constexpr const char* kPlayer = "player01";

class PayHardeningE2E : public GameHostFixture {
 protected:
  PayHardeningE2E() : GameHostFixture("pay-hardening-e2e-") {}

  void SetUp() override {
    GameHostFixture::SetUp();
    installPlatformScreens();
    ASSERT_TRUE(platform_.start());
    ASSERT_TRUE(gateway_.start());
    gatewayAuthority_ = gateway_.authorityCertificateDER();
    ASSERT_TRUE(os::security::TrustedRoots::add(gatewayAuthority_));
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
    paidToken_ = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        ZELTGIFTPAYSUCCESSNotification, nullptr, nullptr,
        [this](const os::foundation::Notification&) { ++paidNotes_; });
  }

  void TearDown() override {
    paidToken_.reset();
    if (wallet_) wallet_->uninstall();
    if (auto vc = MVLoginVC::current()) {
      if (vc->keyWindow) vc->keyWindow->setHidden(true);
      vc->keyWindow = nullptr;
    }
    os::testing::advance(3);
    os::testing::discardPendingWork();
    ROZHelperBtnInterface::install(nullptr);
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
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

  // Launches as the program entry does and logs the player in through the
  // login window (password, the chooser's one sub-account); the page
  // reports the role.
  void launchAndLogIn() {
    PlatformAPIServer::Account player;
    player.name = kPlayer;
    player.password = "secret1";
    player.subAccounts = {{"sub-player01-1", "一号", "sign-1", "1747699300"}};
    player.lastSubAccount = "sub-player01-1";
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
    ASSERT_TRUE(os::testing::typeText(vc->pwdView()->nameF.lock(), kPlayer));
    ASSERT_TRUE(os::testing::typeText(vc->pwdView()->pwdF.lock(), "secret1"));
    ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
    ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
    os::testing::advance(MVLoginVC::kGateDelay);
    auto chooser = vc->subNameView();
    ASSERT_TRUE(
        waitFor([&] { return chooser && chooser->superview() && !chooser->dataSource.empty(); }));
    if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
    auto row = os::testing::findViewByText(chooser, "一号");
    ASSERT_TRUE(row && os::testing::tap(row->superview()));
    ASSERT_TRUE(waitFor([&] {
      return !os::graphics::isIdentity(vc->loginView.lock()->transform()) || !vc->keyWindow;
    }));
    os::testing::advance(MVLoginVC::kSpringOutDuration);
    os::testing::advance(MVLoginVC::kCloseDuration);
    ASSERT_TRUE(waitForReplies("loginNotify"));
    reportRole();
  }

  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = root ? os::testing::findViewByText(root, text) : nullptr;
    EXPECT_TRUE(view) << "no " << text;
    return view && os::testing::tap(view);
  }

  std::shared_ptr<MVBaseNav> nav() const {
    return std::dynamic_pointer_cast<MVBaseNav>(os::ui::presentedViewController(*host_));
  }
  std::shared_ptr<MVNewPayVC> cashier() const {
    auto n = nav();
    if (!n || n->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<MVNewPayVC>(n->viewControllers().front());
  }
  // The page asks to pay 6 yuan; the cashier opens over the game with its
  // one pay way and taps pay with the path held; then the player taps back.
  void payAndLeave(const std::string& cpOrder, int wayCode, const char* heldPath) {
    platform_.setPayWays({Value::dict({{"z", wayCode}, {"b", "way"}})});
    auto order = os::MutableDict::from(this->order(cpOrder));
    order.set("money", "6");
    const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
    ASSERT_TRUE(gamePage_->post("pay", order.value()));
    ASSERT_TRUE(waitFor([&] { return cashier() != nullptr; }));
    os::testing::advance(1);
    {
      auto c = cashier();
      ASSERT_TRUE(waitFor([&] {
        return platform_.apiRequestCount("pay/getPayWayios") > lists &&
               !MVProgressHUD::HUDForView(c->view());
      }));
      os::testing::advance(1);
      const std::size_t sent = platform_.apiRequestCount(heldPath);
      platform_.hold(heldPath);
      auto pay = c->payBtn.lock();
      ASSERT_TRUE(pay && pay->isEnabled() && os::testing::tap(pay));
      ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount(heldPath) == sent + 1; }));
    }
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    os::testing::advance(1);
    ASSERT_EQ(nav(), nullptr);
  }
  Value notify(const std::string& orderID, const std::string& cpOrder,
               const std::string& status) const {
    return Value::dict({{"status", status},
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
  os::foundation::ObservationToken paidToken_;
  int paidNotes_ = 0;
};

TEST_F(PayHardeningE2E, BalancePayRepliesAfterTheBackButtonReachTheGame) {
  launchAndLogIn();
  PlatformAPIServer::Ledger ledger;
  ledger.platformCurrency = 1000;
  ledger.vouchers = "50";
  ledger.starCoins = "50";
  platform_.setLedger(kPlayer, ledger);
  struct Case {
    const char* cpOrder;
    int wayCode;
    const char* path;
    const char* status;  // what the game hears: "1" paid, "2" not paid
  } cases[] = {
      {"cp-l1", 1, "Ttbpaynew/ttbnew", "1"},
      {"cp-l2", 4, "Ttbpaynew/djqpay", "1"},
      {"cp-l3", 10, "Ttbpaynew/starcoinpay", "1"},
      {"cp-l4", 4, "Ttbpaynew/djqpay", "2"},  // with 5 yuan of vouchers left, not enough
  };
  std::size_t heard = 0;
  int paid = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cpOrder);
    if (std::string(k.status) == "2") {
      auto low = platform_.ledger(kPlayer);
      low.vouchers = "5";
      platform_.setLedger(kPlayer, low);
    }
    ASSERT_NO_FATAL_FAILURE(payAndLeave(k.cpOrder, k.wayCode, k.path));
    os::testing::advance(5);
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "nothing yet";
    platform_.release(k.path);
    ASSERT_TRUE(waitForReplies("payNotify", ++heard));
    const std::string orderID = "ZELT00000" + std::to_string(heard);
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"],
              notify(orderID, k.cpOrder, k.status));
    if (std::string(k.status) == "1") ++paid;
    EXPECT_EQ(paidNotes_, paid) << "the time store hears of each paid order";
    EXPECT_EQ(nav(), nullptr);
  }
  const auto after = platform_.ledger(kPlayer);
  EXPECT_EQ(after.platformCurrency, 1000 - 60);
  EXPECT_EQ(after.vouchers, "5") << "the refused pay took nothing";
  EXPECT_EQ(after.starCoins, "44");
}

TEST_F(PayHardeningE2E, AWalletOrderAfterTheBackButtonIsNotLaunchedAndEndsCancelled) {
  launchAndLogIn();
  wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet_->setAnswer(WalletApp::Answer::Paid);
  ASSERT_NO_FATAL_FAILURE(payAndLeave("cp-w1", 5, "Vedizeapp/apppayios"));
  platform_.release("Vedizeapp/apppayios");
  ASSERT_TRUE(waitForReplies("payNotify"));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[0]["data"],
            notify("ZELT000001", "cp-w1", "2"));
  os::testing::advance(5);
  EXPECT_TRUE(wallet_->launches().empty());
  EXPECT_TRUE(wallet_->returnURLs().empty());
  EXPECT_EQ(paidNotes_, 0);
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), 1u);
}

}  // namespace
}  // namespace e2e
