// Other applications end to end: the application launched as the program
// entry launches it, with the platform's login window and cashier, the
// payment SDK with its real tracker, and the stand-ins of every server and
// of the wallet. An application that is not the wallet cannot report a
// wallet payment by opening the wallet's return address, and one that is
// not the platform's cannot replace the stored account with a quick-login
// pair; the wallet itself and the platform's own applications still can.
#include <gtest/gtest.h>

#include <string>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayNoticeView.h"
#include "platform/pay/MVPayPlug.h"
#include "tests/e2e/CashierE2EFixture_test.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

constexpr const char* kForger = "com.example.forger";

class AccountForgedInputsHardening : public CashierE2EFixture {
 protected:
  AccountForgedInputsHardening() : CashierE2EFixture("account-forged-") {}

  static std::string ownScheme() { return std::string("CkplwhSnkKklHekyvg") + kGameID; }
  // The wallet's return address with a paid outcome, as anyone may write it.
  static std::string paidReturn() {
    const auto unreserved = os::CharacterSet::fromCharacters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return ownScheme() + "://safepay?" +
           os::stringByAddingPercentEncodingWithAllowedCharacters(
               WalletApp::outcomeText(WalletApp::Answer::Paid, WalletApp::Form::JSON), unreserved);
  }
  static void openFrom(const std::string& sender, const std::string& url) {
    os::ui::Application::sharedInstance().openURLFromApplication(os::URL::parse(url), sender);
    os::testing::runUntilIdle();
  }
};

TEST_F(AccountForgedInputsHardening, AForgedWalletReturnReachesNeitherTheCashierNorThePage) {
  launchAndLogIn();
  setWays({5});
  // The wallet takes the order and stays open: the player has not paid.
  wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet_->setAnswer(WalletApp::Answer::Silent);
  auto cashierVC = pagePays("cp-forged", "6");
  ASSERT_NE(cashierVC, nullptr);
  ASSERT_TRUE(tapButton(cashierVC->payBtn));
  ASSERT_TRUE(waitFor([&] { return wallet_->launches().size() == 1; }));

  // Another application opens the wallet's return address with "9000".
  const os::Value resultBefore = MVPayPlug::sharedInstance().vedizeResultDic();
  {
    os::testing::LogCapture log(false);
    openFrom(kForger, paidReturn());
    os::testing::advance(1);
    EXPECT_TRUE(log.contains("a payment return from com.example.forger ignored"));
  }
  EXPECT_EQ(cashierVC->noticeView()->superview(), nullptr) << "no result panel";
  EXPECT_EQ(MVPayPlug::sharedInstance().vedizeResultDic(), resultBefore);
  EXPECT_TRUE(gamePage_->repliesWithAction("payNotify").empty());
  EXPECT_EQ(cashier(), cashierVC) << "the cashier still waits for the wallet";

  // The wallet's own return of the same outcome is the payment's result.
  openFrom(WalletApp::kSourceApplication, paidReturn());
  ASSERT_TRUE(waitFor([&] { return cashierVC->noticeView()->superview() != nullptr; }));
  EXPECT_EQ(cashierVC->noticeView()->statusL.lock()->text(), MVPayPlug::kPaidMessage);
  backToGame(cashierVC);
  ASSERT_TRUE(waitForReplies("payNotify"));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"]["status"], os::Value("1"));
}

TEST_F(AccountForgedInputsHardening, OnlyThePlatformsApplicationsReplaceTheStoredAccount) {
  launchAndLogIn();
  MVSourceApplications::configureWithArguments({"--platform-app-bundle-ids=com.platform.box"});
  auto& store = ShareVale::sharedInstance();
  const std::string quick = ownScheme() + "://MER_QUICK&";

  openFrom(kForger, quick + "forged01&forgedpw");
  openFrom(WalletApp::kSourceApplication, quick + "forged02&forgedpw");
  openFrom("", quick + std::string(MVmsSDK::kLongestQuickLoginText + 1, 'n') + "&pw");
  EXPECT_EQ(store.userName(), os::Value(kPlayer));
  EXPECT_EQ(store.passWord(), os::Value("secret1"));

  // The platform's own game box hands over its pair, and the next login
  // logs that account in by itself.
  openFrom("com.platform.box", quick + "boxed01&boxedpw");
  EXPECT_EQ(store.userName(), os::Value("boxed01"));
  EXPECT_EQ(store.passWord(), os::Value("boxedpw"));
  ASSERT_TRUE(gamePage_->post("login"));
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("login/dologin") == 2; }));
  EXPECT_EQ(lastBody("login/dologin")["z"], os::Value("boxed01"));
  EXPECT_EQ(lastBody("login/dologin")["b"], os::Value("boxedpw"));
}

}  // namespace
}  // namespace e2e
