// Pay replies that come after the player closed the cashier, end to end: the
// application launched as the program entry launches it, with the
// platform's own login window and cashier; the player logs in through the
// login window against the platform API stand-in (the account and pay
// server) and the page's "pay" goes through the channel to the cashier. The
// stand-in holds a pay reply while the player taps the cashier's back
// button; once it is let go, the game hears the outcome of the money the
// stand-in's ledger took ("payNotify"), and the time store hears of a paid
// order. A balance pay whose answer is held past the client's bound ends
// as the ledger says, with the cashier open or closed. A wallet order that
// comes back after the player left does not launch the wallet: the game
// hears the order cancelled.
#include <gtest/gtest.h>

#include <string>

#include "channel/VEVEvozAvodez.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "platform/net/NetWorkManager.h"
#include "platform/pay/MVNewPayVC.h"
#include "tests/e2e/CashierE2EFixture_test.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

using os::Value;

class PayHardeningE2E : public CashierE2EFixture {
 protected:
  PayHardeningE2E() : CashierE2EFixture("pay-hardening-e2e-") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CashierE2EFixture::SetUp());
    paidToken_ = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        ZELTGIFTPAYSUCCESSNotification, nullptr, nullptr,
        [this](const os::foundation::Notification&) { ++paidNotes_; });
  }

  void TearDown() override {
    paidToken_.reset();
    CashierE2EFixture::TearDown();
  }

  // The page asks to pay 6 yuan; the cashier opens over the game with its
  // one pay way and taps pay with the path held; then the player taps back.
  void payAndLeave(const std::string& cpOrder, int wayCode, const char* heldPath) {
    setWays({wayCode});
    {
      auto c = pagePays(cpOrder, "6");
      ASSERT_NE(c, nullptr);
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

  // The player logged in through the login window, with 1000 in platform
  // currency, 50 yuan of vouchers and 50 of star coins.
  void logInWithBalances() {
    launchAndLogIn();
    PlatformAPIServer::Ledger ledger;
    ledger.platformCurrency = 1000;
    ledger.vouchers = "50";
    ledger.starCoins = "50";
    platform_.setLedger(kPlayer, ledger);
  }

  os::foundation::ObservationToken paidToken_;
  int paidNotes_ = 0;
};

TEST_F(PayHardeningE2E, BalancePayRepliesAfterTheBackButtonReachTheGame) {
  ASSERT_NO_FATAL_FAILURE(logInWithBalances());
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

// The answer held past the platform client's bound: the stand-in's ledger
// took the money, so the game hears "paid", with the cashier open (through
// the result panel and its poll) and closed (through the order's own poll).
TEST_F(PayHardeningE2E, BalancePayAnswersHeldPastTheBoundReachTheGameAsTheLedgerSays) {
  ASSERT_NO_FATAL_FAILURE(logInWithBalances());
  struct Case {
    const char* cpOrder;
    int wayCode;
    const char* path;
    bool leave;  // the player taps back before the bound has passed
  } cases[] = {
      {"cp-b1", 1, "Ttbpaynew/ttbnew", false},       {"cp-b2", 4, "Ttbpaynew/djqpay", false},
      {"cp-b3", 10, "Ttbpaynew/starcoinpay", false}, {"cp-b4", 1, "Ttbpaynew/ttbnew", true},
      {"cp-b5", 4, "Ttbpaynew/djqpay", true},        {"cp-b6", 10, "Ttbpaynew/starcoinpay", true},
  };
  std::size_t heard = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cpOrder);
    setWays({k.wayCode});
    auto c = pagePays(k.cpOrder, "6");
    ASSERT_NE(c, nullptr);
    const std::size_t sent = platform_.apiRequestCount(k.path);
    platform_.hold(k.path);
    // Short, but long enough for the request to reach the stand-in (which
    // then takes the money) on a loaded machine.
    NetWorkManager::setTimeoutIntervalForTesting(2);
    ASSERT_TRUE(tapButton(c->payBtn));
    NetWorkManager::setTimeoutIntervalForTesting(0);
    // Leaving: the back button before the main queue turns, so before any
    // answer or time-out can arrive.
    if (k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    }
    ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount(k.path) == sent + 1; }));
    if (!k.leave) {
      ASSERT_TRUE(waitFor([&] { return c->noticeView()->statusL.lock()->text() == "支付成功"; }));
      EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "the panel reports";
      ASSERT_NO_FATAL_FAILURE(backToGame(c));
    }
    ASSERT_TRUE(waitForReplies("payNotify", ++heard));
    platform_.release(k.path);
    const std::string orderID = "ZELT00000" + std::to_string(heard);
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"],
              notify(orderID, k.cpOrder, "1"));
    EXPECT_EQ(paidNotes_, static_cast<int>(heard)) << "the time store hears of each paid order";
    os::testing::advance(1);
    EXPECT_EQ(nav(), nullptr);
  }
  const auto after = platform_.ledger(kPlayer);
  EXPECT_EQ(after.platformCurrency, 1000 - 2 * 60);
  EXPECT_EQ(after.vouchers, "38");
  EXPECT_EQ(after.starCoins, "38");
  os::testing::advance(70);
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "each order heard once";
}

// The connection of a balance pay dies before its answer, on a connection
// the cashier's earlier requests kept alive: the stand-in closes it without
// an answer (no money taken) or after taking the money. The pay is sent
// once; the result poll settles it, with the cashier open (the panel ends
// as the poll hears and its button reports) or closed (the order's own
// poll reports), and the game hears it once.
TEST_F(PayHardeningE2E, BalancePayWhoseConnectionDiesIsSentOnceAndSettledByThePoll) {
  ASSERT_NO_FATAL_FAILURE(logInWithBalances());
  struct Case {
    const char* cpOrder;
    int wayCode;
    const char* path;
    bool moneyTaken;  // the stand-in closes after its ledger took the money
    bool leave;       // the player taps back before any answer can arrive
  } cases[] = {
      // Not paid first: the poll hears "1" once any pay of the player is paid.
      {"cp-c1", 1, "Ttbpaynew/ttbnew", false, false},
      {"cp-c2", 4, "Ttbpaynew/djqpay", false, true},
      {"cp-c3", 4, "Ttbpaynew/djqpay", true, false},
      {"cp-c4", 1, "Ttbpaynew/ttbnew", true, true},
  };
  std::size_t heard = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cpOrder);
    setWays({k.wayCode});
    auto c = pagePays(k.cpOrder, "6");
    ASSERT_NE(c, nullptr);
    const std::size_t sent = platform_.apiRequestCount(k.path);
    const std::size_t polls = platform_.apiRequestCount("Pay/getUserSuccess");
    os::testing::HttpFault fault;
    (k.moneyTaken ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
    fault.times = 1;
    platform_.fault(PlatformAPIServer::route(k.path), fault);
    ASSERT_TRUE(tapButton(c->payBtn));
    if (k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    }
    if (!k.leave) {
      ASSERT_TRUE(waitFor([&] { return c->coverView()->superview() != nullptr; }));
      EXPECT_EQ(c->noticeView()->statusL.lock()->text(), MVNewPayVC::kPendingText);
    }
    if (!k.moneyTaken) {
      // The poll asks 31 times, hears "not paid" each time, and ends.
      for (std::size_t tick = 1; tick <= 31; ++tick) {
        ASSERT_TRUE(waitFor([&] {
          return platform_.apiRequestCount("Pay/getUserSuccess") == polls + tick;
        })) << tick;
        os::testing::advance(MVNewPayVC::kPollInterval);
      }
      os::testing::advance(MVNewPayVC::kPollInterval);
    }
    const std::string end = k.moneyTaken ? MVNewPayVC::kPaidMessage : MVNewPayVC::kNotPaidText;
    if (!k.leave) {
      ASSERT_TRUE(waitFor([&] { return c->noticeView()->statusL.lock()->text() == end; }));
      EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "the panel reports";
      if (k.moneyTaken) {
        ASSERT_NO_FATAL_FAILURE(backToGame(c));
      } else {
        // After the minute of polling the channel's lucky-gift pop-up covers
        // the panel: its back-to-game button's action, as a tap sends it.
        c->noticeView()->doCancel();
        os::testing::advance(1);
      }
    }
    ASSERT_TRUE(waitForReplies("payNotify", ++heard));
    EXPECT_EQ(platform_.apiRequestCount(k.path), sent + 1) << "one pay request for one tap";
    const std::string orderID = "ZELT00000" + std::to_string(heard);
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").back()["data"],
              notify(orderID, k.cpOrder, k.moneyTaken ? "1" : "2"));
    EXPECT_EQ(paidNotes_, k.moneyTaken ? static_cast<int>(heard) - 2 : 0);
    os::testing::advance(1);
    EXPECT_EQ(nav(), nullptr);
  }
  const auto after = platform_.ledger(kPlayer);
  EXPECT_EQ(after.platformCurrency, 1000 - 60) << "one debit";
  EXPECT_EQ(after.vouchers, "44") << "one debit";
  os::testing::advance(70);
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "each order heard once";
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
