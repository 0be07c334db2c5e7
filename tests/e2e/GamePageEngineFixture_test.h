// The sample game page on the web engine, end to end, no doubles: the
// application launched as the program entry launches it with the platform's
// own login window and cashier (CashierE2EFixture), its web views on the web
// engine (WebKitGTK under the process's own Xvfb), the start page stand-in
// serving the sample game page (tests/servers/SampleGamePage). The player taps
// the page's own buttons (element.click() by script) and reads what the page
// shows and its bridge log by script; waits are conditions with a real-time
// bound (the engine's timers run on real time), the manual clock still drives
// the native side.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/web/Engine.h"
#include "platform/account/MVLoginVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "tests/e2e/CashierE2EFixture_test.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/WalletApp.h"

namespace e2e {

class GamePageEngineFixture : public CashierE2EFixture {
 protected:
  explicit GamePageEngineFixture(std::string rootPrefix)
      : CashierE2EFixture(std::move(rootPrefix)) {}

  void SetUp() override {
    os::web::setEngine(os::web::Engine::WebKit);
    // The player's scripts wait in line in the page's web process: on a
    // loaded machine longer than the engine's usual bound, past which it
    // would end the page's process.
    savedLimits_ = os::web::engineLimits();
    os::web::EngineLimits limits = savedLimits_;
    limits.evaluationTimeout = os::testing::kConditionBoundSeconds;
    os::web::setEngineLimits(limits);
    CashierE2EFixture::SetUp();
    SampleGamePage::serve(page_);
  }

  void TearDown() override {
    sample_.reset();
    CashierE2EFixture::TearDown();
    os::web::setEngineLimits(savedLimits_);
    os::web::setEngine(os::web::Engine::Scripted);
  }

  // Launches as the program entry does (the platform API stand-in, the
  // payment gateways, a device folder of the test's own); the sample page
  // loads and its scripts run.
  void launchSamplePage() {
    ASSERT_NO_FATAL_FAILURE(launchWithThePlayer());
    ASSERT_TRUE(waitFor([&] { return host_->wkWebView->title() == SampleGamePage::kTitle; }));
    ASSERT_TRUE(waitForPage([](const SampleGamePage::Shown&) { return true; }))
        << "the sample page's scripts did not run";
  }
  // Launches as the program entry does, with the player's account on the
  // platform stand-in; the player's hand (sample_) is on the game's web view,
  // whatever page the start page serves.
  void launchWithThePlayer() {
    PlatformAPIServer::Account player;
    player.name = kPlayer;
    player.password = "secret1";
    PlatformAPIServer::SubAccount sub;
    sub.username = kSubAccount;
    sub.nickname = "一号";
    sub.sign = "sign-1";
    sub.loginTime = "1747699300";
    player.subAccounts = {sub};
    player.lastSubAccount = kSubAccount;
    platform_.addAccount(player);

    ApplicationConfigure(launchArguments());
    launched_ = ApplicationLaunch();
    host_ = launched_.rootViewController;
    ASSERT_TRUE(host_ && host_->wkWebView);
    sample_ = std::make_unique<SampleGamePage>(host_->wkWebView);
  }

  // Waits until the page shows what the predicate asks (read by script).
  bool waitForPage(const std::function<bool(const SampleGamePage::Shown&)>& predicate) {
    return waitFor([&] {
      sample_->refresh();
      return sample_->ready() && predicate(sample_->shown());
    });
  }
  // Waits until the page has heard `count` answers with the action.
  bool waitForAnswers(const std::string& action, std::size_t count = 1) {
    return waitFor([&] { return sample_->repliesWithAction(action).size() >= count; });
  }
  std::size_t answersHeard() {
    std::size_t heard = 0;
    for (const auto& entry : sample_->log()) heard += entry.direction == SampleGamePage::kFromHost;
    return heard;
  }

  // "登录" on the page: the platform's login window (password, the chooser's
  // sub-account), the channel login, "loginNotify" shown on the page.
  void logInFromThePage() {
    ASSERT_TRUE(sample_->tap(SampleGamePage::kLogin));
    std::shared_ptr<MVLoginVC> vc;
    ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(vc));
    ASSERT_TRUE(waitForAnswers("loginNotify"));
    ASSERT_TRUE(waitForPage([](const SampleGamePage::Shown& shown) {
      return shown.player == ChannelSDKServer::kSuperUserID;
    })) << "the page does not show the player";
  }

  // The page's role report button; its answer heard.
  void reportRoleFromThePage() {
    const std::size_t before = sample_->repliesWithAction("uploadGameRoleInfo").size();
    ASSERT_TRUE(sample_->tap(SampleGamePage::kRole));
    ASSERT_TRUE(waitForAnswers("uploadGameRoleInfo", before + 1));
  }

  // The page's pay button: the cashier opens over the game with its pay-way
  // list; the page's own order number is answered.
  std::string payFromThePage(const char* button) {
    const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
    const std::string previous = os::describe(sample_->lastPay()["game_order_sn"]);
    EXPECT_TRUE(sample_->tap(button));
    if (!waitForCashier(lists, button)) return "";
    std::string cpOrder;
    EXPECT_TRUE(waitFor([&] {
      sample_->refresh();
      cpOrder = os::describe(sample_->lastPay()["game_order_sn"]);
      return !sample_->lastPay().isNil() && cpOrder != previous;
    }));
    return cpOrder;
  }

  // The wallet application's stand-in (WalletApp) installed for the
  // wallet's scheme names, and the wallet's pay way (code 5) the one the
  // platform offers, so the cashier a pay brings up opens on the wallet's
  // row. The answer is set by the helpers below.
  void installTheWallet() {
    setWays({5});  // the platform's code of the wallet's way
    wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  }

  // The open cashier, on the wallet's row, pays: the wallet application
  // answers "paid", the result panel says so, the player goes back to the
  // game (the page hears "payNotify" status "1").
  void payInTheWallet(const std::shared_ptr<MVNewPayVC>& c) {
    answerInTheWallet(c, WalletApp::Answer::Paid, MVPayPlug::kPaidMessage);
  }
  // The same with a wallet that does not pay: it answers cancelled
  // (WalletApp::Answer::Cancelled, the panel's "取消充值") or failed
  // (WalletApp::Answer::Failed, "充值失败"); the player goes back to the
  // game (the page hears "payNotify" status "2").
  void payInTheWalletNotPaid(const std::shared_ptr<MVNewPayVC>& c, WalletApp::Answer answer) {
    ASSERT_TRUE(answer == WalletApp::Answer::Cancelled || answer == WalletApp::Answer::Failed)
        << "a wallet that does not pay answers cancelled or failed";
    answerInTheWallet(c, answer,
                      answer == WalletApp::Answer::Cancelled ? MVPayPlug::kCancelledMessage
                                                             : MVPayPlug::kFailedMessage);
  }
  void answerInTheWallet(const std::shared_ptr<MVNewPayVC>& c, WalletApp::Answer answer,
                         const char* panelMessage) {
    ASSERT_NE(wallet_, nullptr) << "no wallet: installTheWallet() first";
    ASSERT_EQ(c->payStyle, MVNewPayVC::kVedizeApp);
    wallet_->setAnswer(answer);
    const std::size_t returns = wallet_->returnURLs().size();
    ASSERT_TRUE(tapButton(c->payBtn));
    ASSERT_TRUE(waitFor([&] { return wallet_->returnURLs().size() == returns + 1; }));
    ASSERT_TRUE(waitFor([&] { return c->noticeView()->superview() != nullptr; }));
    EXPECT_EQ(c->noticeView()->statusL.lock()->text(), panelMessage);
    backToGame(c);
  }

  std::unique_ptr<SampleGamePage> sample_;
  os::web::EngineLimits savedLimits_;
};

}  // namespace e2e
