// Pay replies that come after the player closed the cashier, end to end: the
// application launched as the program entry launches it, with the
// platform's own login window and cashier; the player logs in through the
// login window against the platform API stand-in (the account and pay
// server) and the page's "pay" goes through the channel to the cashier. The
// stand-in holds a pay reply while the player taps the cashier's back
// button; once it is let go, the game hears the outcome of the money the
// stand-in's ledger took ("payNotify"), and the time store hears of a paid
// order. A balance pay whose answer is held past the client's bound ends
// as the ledger says, with the cashier open or closed, found by a check of
// that order alone (its balance read again, its number in the pay
// records), so an earlier order's payment never answers for it. A wallet
// order that
// comes back after the player left does not launch the wallet: the game
// hears the order cancelled.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "channel/VEVEvozAvodez.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "platform/net/NetWorkManager.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVOrderCheck.h"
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

  // The result panel ends as the check found (paid, or nothing found: the
  // checking text), the page having heard `heard` answers, and the player
  // leaves it: paid, by its back-to-game button; not found, after the
  // minute of checking the channel's lucky-gift pop-up covers the panel, by
  // that button's action as a tap sends it.
  void panelEndsAndIsLeft(const std::shared_ptr<MVNewPayVC>& c, bool paid, std::size_t heard) {
    const std::string end = paid ? MVNewPayVC::kPaidMessage : MVNewPayVC::kCheckingText;
    ASSERT_TRUE(waitFor([&] { return c->noticeView()->statusL.lock()->text() == end; }));
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "the panel reports";
    if (paid) {
      ASSERT_NO_FATAL_FAILURE(backToGame(c));
    } else {
      c->noticeView()->doCancel();
      os::testing::advance(1);
    }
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

  // The question the check of a pay asks: the balance it paid from read
  // again, or for an order pay the pay records.
  static const char* checkedPath(int wayCode) {
    switch (wayCode) {
      case 1:
        return MVOrderCheck::path(MVOrderCheck::Balance::PlatformCurrency);
      case 4:
        return MVOrderCheck::path(MVOrderCheck::Balance::Vouchers);
      case 10:
        return MVOrderCheck::path(MVOrderCheck::Balance::StarCoins);
      default:
        return "pay/payRecords";
    }
  }

  // The check finds nothing and ends: an order pay's asks 31 times; a
  // balance pay's reads the balance once after the read before the pay, and
  // asks on to its end without reading again.
  void checkFindsNothing(int wayCode, std::size_t asked) {
    if (wayCode == 1 || wayCode == 4 || wayCode == 10) {
      const char* path = checkedPath(wayCode);
      ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount(path) == asked + 2; }));
      for (int tick = 1; tick <= 32; ++tick) os::testing::advance(MVNewPayVC::kPollInterval);
      EXPECT_EQ(platform_.apiRequestCount(path), asked + 2) << "the first read after decided";
      return;
    }
    for (std::size_t tick = 1; tick <= 31; ++tick) {
      ASSERT_TRUE(waitFor([&] {
        return platform_.apiRequestCount(checkedPath(wayCode)) == asked + tick;
      })) << tick;
      os::testing::advance(MVNewPayVC::kPollInterval);
    }
    os::testing::advance(MVNewPayVC::kPollInterval);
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
    // Leaving: the back button before the main queue turns, so before any
    // answer or time-out can arrive.
    if (k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    }
    // The pay leaves once the balance before it was read, under the bound.
    ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount(k.path) == sent + 1; }));
    NetWorkManager::setTimeoutIntervalForTesting(0);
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
// once; the check of the order settles it, with the cashier open (the panel
// ends as the check finds and its button reports) or closed (the check
// reports), and the game hears it once.
TEST_F(PayHardeningE2E, BalancePayWhoseConnectionDiesIsSentOnceAndSettledByThePoll) {
  ASSERT_NO_FATAL_FAILURE(logInWithBalances());
  struct Case {
    const char* cpOrder;
    int wayCode;
    const char* path;
    bool moneyTaken;  // the stand-in closes after its ledger took the money
    bool leave;       // the player taps back before any answer can arrive
  } cases[] = {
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
    const std::size_t asked = platform_.apiRequestCount(checkedPath(k.wayCode));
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
      ASSERT_NO_FATAL_FAILURE(checkFindsNothing(k.wayCode, asked));
    }
    if (!k.leave) {
      ASSERT_NO_FATAL_FAILURE(panelEndsAndIsLeft(c, k.moneyTaken, heard));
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

// --- every connection fault ----------------------------------------------------

// What goes wrong with a pay request. Each fault is scripted on the pay's
// own path; workDone says whether the stand-in carried the pay out (took
// the money, or completed the order with nothing to pay) before it went
// wrong; wellFormed whether the client still gets the server's answer.
struct PayFault {
  const char* name;
  bool workDone;
  bool wellFormed = false;
};

const PayFault kPayFaults[] = {
    {"closed before reading", false},
    {"closed after the work", true},
    {"reset mid-body", true},
    {"short body", true},
    {"answer after the bound", true},
    {"500 after the work", true},
    {"502 after the work", true},
    {"307 to another money path", false},
    {"308 to another money path", false},
    {"no JSON after the work", true},
    {"restarted server", true, true},
};

// One way to pay: its pay-way code and path; a free payment is an order pay
// whose order costs nothing (the server answers code 11 and completes it).
struct PayKind {
  const char* name;
  int wayCode;
  const char* path;
  bool free;
};

const PayKind kBalancePays[] = {
    {"platform currency", 1, "Ttbpaynew/ttbnew", false},
    {"vouchers", 4, "Ttbpaynew/djqpay", false},
    {"star coins", 10, "Ttbpaynew/starcoinpay", false},
};
const PayKind kFreePayments[] = {
    {"free wallet-app pay", 5, "Vedizeapp/apppayios", true},
    {"free official WeChat pay", 6, "wxh5/h5pay", true},
    {"free H5 pay", 2, "H5pay/pay", true},
};

class PayFaultsE2E : public PayHardeningE2E {
 protected:
  // Balances a pay sent on to another money path would show. The channel's
  // gift chain finds no gift (its pop-ups, due a minute and more into the
  // table on the clock but answered in real time, would otherwise land
  // over whichever cashier is open then).
  void logInWithLargeBalances() {
    game_.reply("luck/index", ChannelGameServer::refused("no lucky gift"));
    launchAndLogIn();
    PlatformAPIServer::Ledger ledger;
    ledger.platformCurrency = 100000;
    ledger.vouchers = "5000";
    ledger.starCoins = "5000";
    platform_.setLedger(kPlayer, ledger);
  }

  void script(const PayFault& f, const char* path) {
    os::testing::HttpFault fault;
    fault.times = 1;
    const std::string name = f.name;
    const std::string route = PlatformAPIServer::route(path);
    if (name == "closed before reading") {
      fault.closeWithoutAnswer = true;
    } else if (name == "closed after the work") {
      fault.closeAfterHandler = true;
    } else if (name == "reset mid-body") {
      fault.framing = os::testing::HttpFault::Framing::Chunked;
      fault.truncateAfter = 4;
    } else if (name == "short body") {
      fault.truncateAfter = 4;
    } else if (name == "500 after the work") {
      fault.status = 500;
    } else if (name == "502 after the work") {
      fault.status = 502;
    } else if (name == "no JSON after the work") {
      fault.garbageBody = true;
    } else if (name == "answer after the bound") {
      platform_.hold(path);
      NetWorkManager::setTimeoutIntervalForTesting(2);
      return;
    } else if (name.rfind("30", 0) == 0) {
      platform_.replyOnce(
          route, ScriptedJSONServer::Reply::redirect(platform_.apiBaseURL() + redirectTarget(path),
                                                     name.rfind("307", 0) == 0 ? 307 : 308));
      return;
    } else {
      return;
    }
    platform_.fault(route, fault);
  }

  // One tap on pay under the fault, with the cashier left open or closed
  // at once; the game must hear the pay once and truly, the money must move
  // at most once, and a second tap must find nothing to tap.
  void payUnder(const PayKind& kind, const PayFault& f, bool leave, int order) {
    const std::string cpOrder = "cp-f" + std::to_string(order);
    setWays({kind.wayCode});
    platform_.setDiscount(kind.free ? os::Value("0.001") : os::Value());
    const auto before = platform_.ledger(kPlayer);
    const std::size_t freeBefore = completedFreeOrders();
    const std::size_t heard = gamePage_->repliesWithAction("payNotify").size();
    auto c = pagePays(cpOrder, "6");
    ASSERT_NE(c, nullptr);
    const std::size_t sent = platform_.apiRequestCount(kind.path);
    const std::size_t redirected = platform_.apiRequestCount(redirectTarget(kind.path));
    const std::size_t asked = platform_.apiRequestCount(checkedPath(kind.wayCode));
    script(f, kind.path);
    if (std::string(f.name) == "restarted server") {
      ASSERT_TRUE(platform_.restart());
    }
    ASSERT_TRUE(tapButton(c->payBtn));
    if (leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    }
    // A balance pay leaves once the balance before it was read.
    ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount(kind.path) == sent + 1; }));
    NetWorkManager::setTimeoutIntervalForTesting(0);
    const bool settledAtOnce = f.wellFormed && !kind.free;  // the balance pay's own answer
    if (!leave && !settledAtOnce) {
      // The panel covers the cashier: pending (or, for a free payment
      // answered, paid at once), its pay button off.
      ASSERT_TRUE(waitFor([&] { return c->coverView()->superview() != nullptr; }));
      if (!f.wellFormed) {
        EXPECT_EQ(c->noticeView()->statusL.lock()->text(), MVNewPayVC::kPendingText);
        EXPECT_FALSE(c->payBtn.lock()->isEnabled()) << "no second charge from a second tap";
      }
    }
    if (!f.workDone) {
      ASSERT_NO_FATAL_FAILURE(checkFindsNothing(kind.wayCode, asked));
    }
    if (!leave && !settledAtOnce) {
      ASSERT_NO_FATAL_FAILURE(panelEndsAndIsLeft(c, f.workDone, heard));
    }
    ASSERT_TRUE(waitForReplies("payNotify", heard + 1));
    platform_.release(kind.path);
    const auto notice = gamePage_->repliesWithAction("payNotify").back()["data"];
    EXPECT_EQ(notice["cp_order"], os::Value(cpOrder));
    EXPECT_EQ(notice["status"], os::Value(f.workDone ? "1" : "2"));
    EXPECT_EQ(platform_.apiRequestCount(kind.path), sent + 1) << "one pay request for one tap";
    EXPECT_EQ(platform_.apiRequestCount(redirectTarget(kind.path)), redirected)
        << "no redirect followed";
    const auto after = platform_.ledger(kPlayer);
    if (kind.free) {
      EXPECT_EQ(completedFreeOrders(), freeBefore + (f.workDone ? 1u : 0u));
    } else {
      const long long coins = kind.wayCode == 1 && f.workDone ? 60 : 0;
      const char* vouchers = kind.wayCode == 4 && f.workDone ? "-6" : "0";
      const char* stars = kind.wayCode == 10 && f.workDone ? "-6" : "0";
      EXPECT_EQ(after.platformCurrency, before.platformCurrency - coins) << "money moved once";
      EXPECT_EQ(decimal(after.vouchers) - decimal(before.vouchers), decimal(vouchers));
      EXPECT_EQ(decimal(after.starCoins) - decimal(before.starCoins), decimal(stars));
    }
    os::testing::advance(1);
    EXPECT_EQ(nav(), nullptr);
    platform_.resetScripts();
  }

  static double decimal(const std::string& text) { return std::stod(text); }

  // The orders the stand-in completed with nothing to pay.
  std::size_t completedFreeOrders() const {
    std::size_t completed = 0;
    for (const auto& o : platform_.payOrders()) completed += o.free && o.paid ? 1 : 0;
    return completed;
  }

  // Where the redirects send a pay: another money path.
  static const char* redirectTarget(const char* path) {
    return std::string(path) == "Ttbpaynew/djqpay" ? "Ttbpaynew/starcoinpay" : "Ttbpaynew/djqpay";
  }

  void runTable(const PayKind* kinds, std::size_t count) {
    ASSERT_NO_FATAL_FAILURE(logInWithLargeBalances());
    int order = 0;
    for (std::size_t k = 0; k < count; ++k) {
      for (const PayFault& f : kPayFaults) {
        for (bool leave : {false, true}) {
          SCOPED_TRACE(std::string(kinds[k].name) + ", " + f.name +
                       (leave ? ", cashier closed" : ", cashier open"));
          ASSERT_NO_FATAL_FAILURE(payUnder(kinds[k], f, leave, ++order));
        }
      }
    }
    const std::size_t heard = gamePage_->repliesWithAction("payNotify").size();
    EXPECT_EQ(heard, static_cast<std::size_t>(order));
    os::testing::advance(70);
    EXPECT_EQ(gamePage_->repliesWithAction("payNotify").size(), heard) << "each order heard once";
  }
};

// A balance pay under every connection fault, cashier open and closed: one
// request per tap, the money moved at most once (only when the stand-in
// did the work), the game told once what the stand-in did (through the
// result poll wherever the answer was not the server's own), no redirect
// followed, and the pay button off while the outcome is checked.
TEST_F(PayFaultsE2E, BalancePaysUnderEveryConnectionFaultAreSettledOnceAndTruly) {
  runTable(kBalancePays, std::size(kBalancePays));
}

// The same for an order pay with nothing to pay (the server answers code
// 11 and completes the order), on the wallet-app, official WeChat and H5
// paths.
TEST_F(PayFaultsE2E, FreePaymentsUnderEveryConnectionFaultAreSettledOnceAndTruly) {
  runTable(kFreePayments, std::size(kFreePayments));
}

// Two orders of one player, one after the other: the first paid and
// answered; the second's answer lost before the stand-in did anything (the
// connection closed before reading, a 307 not followed) or after it did
// the work (the connection closed after it, a 500). The player's earlier
// payment never answers for the second order: the game hears of it once,
// "paid" only where the stand-in did its work, with the cashier open and
// closed, and its money moved only then.
TEST_F(PayFaultsE2E, SecondOrdersAreSettledByTheirOwnEvidenceNeverByTheFirstOrders) {
  ASSERT_NO_FATAL_FAILURE(logInWithLargeBalances());
  const PayFault answered{"answered", true, true};
  std::vector<PayFault> lost;
  for (const PayFault& f : kPayFaults) {
    const std::string name = f.name;
    if (name == "closed before reading" || name == "307 to another money path" ||
        name == "closed after the work" || name == "500 after the work") {
      lost.push_back(f);
    }
  }
  ASSERT_EQ(lost.size(), 4u);
  std::vector<PayKind> kinds(std::begin(kBalancePays), std::end(kBalancePays));
  kinds.push_back(kFreePayments[2]);  // the free H5 pay: settled by its order number
  int order = 0;
  for (const PayKind& kind : kinds) {
    for (const PayFault& f : lost) {
      for (bool leave : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + ", the second " + f.name +
                     (leave ? ", cashier closed" : ", cashier open"));
        ASSERT_NO_FATAL_FAILURE(payUnder(kind, answered, false, ++order));
        ASSERT_NO_FATAL_FAILURE(payUnder(kind, f, leave, ++order));
      }
    }
  }
  const std::size_t heard = gamePage_->repliesWithAction("payNotify").size();
  EXPECT_EQ(heard, static_cast<std::size_t>(order));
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
