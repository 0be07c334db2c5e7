// The sample game page on the web engine, through the whole application with
// no double: the page's "登录" reaches the platform's login window and the
// channel, "loginNotify" shows in the page; its role report reaches the
// platform; its pay button pays by wallet and "payNotify" status "1" shows in
// the page; what the host must ignore (an object, malformed JSON, an unknown
// action) changes nothing and the next message is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "platform/account/MVLoginVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "tests/e2e/GamePageEngineFixture_test.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

using os::Value;

class GamePageEngine : public GamePageEngineFixture {
 protected:
  GamePageEngine() : GamePageEngineFixture("game-page-engine-") {}
};

TEST_F(GamePageEngine, LoginRoleAndWalletPayShowInThePage) {
  launchSamplePage();
  logInFromThePage();
  // The page's own log: its request first, the host's answer last.
  ASSERT_TRUE(sample_->sync());
  ASSERT_FALSE(sample_->log().empty());
  EXPECT_EQ(sample_->log().front().direction, SampleGamePage::kFromPage);
  EXPECT_EQ(sample_->log().front().json,
            Value::dict({{"action", "login"}, {"data", Value::dict()}}));
  EXPECT_EQ(sample_->log().back().direction, SampleGamePage::kFromHost);
  EXPECT_EQ(sample_->log().back().json["action"], Value("loginNotify"));
  EXPECT_EQ(sample_->log().back().json["data"]["super_user_id"],
            Value(ChannelSDKServer::kSuperUserID));
  const auto logins = sdk_.requestsTo(ChannelSDKServer::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins.back().form.at("uid"), kSubAccount);

  reportRoleFromThePage();
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("User/setRole") >= 1; }));
  EXPECT_EQ(platform_.apiRequestsTo("User/setRole").back().parameters["d"], Value("Hero"));

  setWays({5});
  wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet_->setAnswer(WalletApp::Answer::Paid);
  const std::string cpOrder = payFromThePage(SampleGamePage::kPay6);
  ASSERT_FALSE(cpOrder.empty());
  expectSignedOrder(cpOrder, "6");
  auto c = cashier();
  ASSERT_NE(c, nullptr);
  ASSERT_NO_FATAL_FAILURE(payInTheWallet(c));
  ASSERT_TRUE(waitForPage([&](const SampleGamePage::Shown& shown) {
    return shown.payStatus == "1" && shown.payOrder == cpOrder;
  })) << "the page shows the pay result \""
      << sample_->shown().payStatus << "\" of " << sample_->shown().payOrder;
  const auto notifies = sample_->repliesWithAction("payNotify");
  ASSERT_EQ(notifies.size(), 1u);
  EXPECT_EQ(notifies[0]["data"]["status"], Value("1"));
  EXPECT_EQ(notifies[0]["data"]["cp_order"], Value(cpOrder));
}

TEST_F(GamePageEngine, WhatTheHostIgnoresChangesNothingAndTheNextMessageIsAnswered) {
  launchSamplePage();
  logInFromThePage();
  reportRoleFromThePage();
  struct Case {
    const char* button;
    const char* what;
  } cases[] = {
      {SampleGamePage::kPostObject, "an object posted instead of a text"},
      {SampleGamePage::kPostMalformed, "malformed JSON"},
      {SampleGamePage::kPostUnknown, "an unknown action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample_->sync());
    const std::size_t logged = sample_->log().size();
    const std::size_t heard = answersHeard();
    const std::size_t channelLogins = sdk_.requestCount(ChannelSDKServer::kLogin);
    const auto loginWindow = MVLoginVC::current();
    ASSERT_TRUE(sample_->tap(c.button));
    // The next message (the role report) is answered, and nothing else.
    reportRoleFromThePage();
    ASSERT_TRUE(sample_->sync());
    ASSERT_EQ(sample_->log().size(), logged + 3);
    EXPECT_EQ(sample_->log()[logged].direction, SampleGamePage::kFromPage);
    EXPECT_EQ(sample_->log()[logged + 1].json["action"], Value("uploadGameRoleInfo"));
    EXPECT_EQ(sample_->log()[logged + 2].direction, SampleGamePage::kFromHost);
    EXPECT_EQ(answersHeard(), heard + 1);
    EXPECT_EQ(MVLoginVC::current(), loginWindow);
    EXPECT_FALSE(loginWindow && loginWindow->keyWindow) << "a login window opened";
    EXPECT_EQ(sdk_.requestCount(ChannelSDKServer::kLogin), channelLogins);
    EXPECT_EQ(cashier(), nullptr);
  }
  EXPECT_EQ(sample_->shown().player, ChannelSDKServer::kSuperUserID);
}

}  // namespace
}  // namespace e2e
