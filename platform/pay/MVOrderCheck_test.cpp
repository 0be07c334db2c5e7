// The questions about one order against the platform API stand-in: "paid"
// only from evidence about that order (its own debit of the balance read
// just before it, its own order number among the paid records), never from
// a balance that moved for another reason or a record of another order.
#include "platform/pay/MVOrderCheck.h"

#include <gtest/gtest.h>

#include <optional>

#include "os/base/Describe.h"
#include "os/net/Testing.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayTestSupport_test.h"

namespace {

using os::Value;
using Balance = MVOrderCheck::Balance;

class MVOrderCheckTest : public PayTest {
 protected:
  // The answer of one question (nullopt when none came).
  std::optional<bool> ask(const MVPayResultPoll::Question& question) {
    std::optional<bool> answer;
    question([&](bool paid) { answer = paid; });
    os::testing::runMainUntil([&] { return answer.has_value(); });
    return answer;
  }
  std::size_t count(const char* path) const { return server_.apiRequestCount(path); }
  void setBalances(long long ptb, std::string vouchers, std::string stars) {
    PlatformAPIServer::Ledger ledger;
    ledger.platformCurrency = ptb;
    ledger.vouchers = std::move(vouchers);
    ledger.starCoins = std::move(stars);
    server_.setLedger("player01", ledger);
  }
  // A pay from the balance, its "before" read from the stand-in now.
  std::shared_ptr<MVOrderCheck::BalancePay> payFrom(Balance balance, const Value& amount) {
    auto pay = MVOrderCheck::balancePay(balance, amount);
    bool sent = false;
    pay->readBeforeThenSend([&] { sent = true; });
    EXPECT_TRUE(os::testing::runMainUntil([&] { return sent; }));
    return pay;
  }
  // An order of the player with the number, paid or not, as an order pay
  // sent it (a free one is paid at once).
  void placeOrder(const std::string& number, const char* realMoney) {
    std::optional<bool> done;
    NSObject_MVPayAPI::doH5PayWithMoney(
        os::Object(), "10", realMoney, Value(), Value(number), "1.00", "wx", "r", "s", "p", "d",
        "c", [&](std::shared_ptr<NotifyServer>) { done = true; },
        [&](const Value&) { done = true; }, [&] { done = true; },
        [&](const os::ErrorPtr&) { done = true; });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done.has_value(); }));
  }
};

// Before the pay the balances read 1000 platform currency, 50 yuan of
// vouchers and 50 of star coins (read just before it, from the path the
// check reads); the pay was of 60 (or 6 yuan). The balance read again says
// "paid" only when it is exactly that pay lower and no other pay of that
// balance of the account could have made the debit.
TEST_F(MVOrderCheckTest, ABalanceSaysPaidOnlyWhenItFellByThisPayAlone) {
  enum class Other {
    None,
    LaterPay,          // another pay from the balance made after this one (and answered)
    EarlierUnsettled,  // an earlier pay from the balance without an outcome yet
    EarlierSettled,    // an earlier pay from the balance answered before this one
    AnotherBalance,    // an earlier pay from another balance without an outcome
    AnotherAccount,    // the session another account's at the check
  };
  struct Case {
    const char* name;
    Balance balance;
    Value amount;
    long long ptbNow;
    const char* vouchersNow;
    const char* starsNow;
    Other other;
    bool paid;
  };
  const std::vector<Case> cases = {
      {"platform currency taken", Balance::PlatformCurrency, "60", 940, "50", "50", Other::None,
       true},
      {"platform currency untouched", Balance::PlatformCurrency, "60", 1000, "50", "50",
       Other::None, false},
      {"platform currency fell by twice the pay", Balance::PlatformCurrency, "60", 880, "50", "50",
       Other::None, false},
      {"platform currency rose (a top-up)", Balance::PlatformCurrency, "60", 1040, "50", "50",
       Other::None, false},
      {"a later pay from the balance took 60", Balance::PlatformCurrency, "60", 940, "50", "50",
       Other::LaterPay, false},
      {"an earlier pay from the balance not settled", Balance::Vouchers, "6", 1000, "44", "50",
       Other::EarlierUnsettled, false},
      {"an earlier pay from the balance settled", Balance::Vouchers, "6", 1000, "44", "50",
       Other::EarlierSettled, true},
      {"an earlier pay from another balance not settled", Balance::StarCoins, "6", 1000, "50", "44",
       Other::AnotherBalance, true},
      {"the session is another account's", Balance::PlatformCurrency, "60", 940, "50", "50",
       Other::AnotherAccount, false},
      {"vouchers taken (decimals)", Balance::Vouchers, "6.5", 1000, "43.5", "50", Other::None,
       true},
      {"vouchers: another balance fell", Balance::Vouchers, "6", 1000, "50", "44", Other::None,
       false},
      {"star coins taken", Balance::StarCoins, "6", 1000, "50", "44.00", Other::None, true},
      {"star coins untouched", Balance::StarCoins, "6", 1000, "50", "50", Other::None, false},
      {"nothing to pay cannot show", Balance::Vouchers, "0", 1000, "50", "50", Other::None, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MVOrderCheck::forgetPaysForTesting();
    store().setUserName("player01");
    setBalances(1000, "50", "50");
    std::shared_ptr<MVOrderCheck::BalancePay> earlier;
    if (k.other == Other::EarlierUnsettled || k.other == Other::EarlierSettled) {
      earlier = MVOrderCheck::balancePay(k.balance, k.amount);
    } else if (k.other == Other::AnotherBalance) {
      earlier = MVOrderCheck::balancePay(Balance::PlatformCurrency, "60");
    }
    if (k.other == Other::EarlierSettled) earlier->settle();
    auto pay = payFrom(k.balance, k.amount);
    if (k.other == Other::LaterPay) MVOrderCheck::balancePay(k.balance, "60")->settle();
    if (k.other == Other::AnotherAccount) store().setUserName("player02");
    setBalances(k.ptbNow, k.vouchersNow, k.starsNow);
    const auto asked = count(MVOrderCheck::path(k.balance));
    EXPECT_EQ(ask(pay->paid()), std::optional<bool>(k.paid));
    // A question that cannot tell does not ask.
    const bool asks = k.other != Other::EarlierUnsettled && !(k.amount == Value("0"));
    EXPECT_EQ(count(MVOrderCheck::path(k.balance)), asked + (asks ? 1 : 0));
    // The first read decides: asked again, the check reads nothing more and
    // says the same, whatever the balance says now.
    setBalances(940, "44", "44");
    EXPECT_EQ(ask(pay->paid()), std::optional<bool>(k.paid));
    EXPECT_EQ(count(MVOrderCheck::path(k.balance)), asked + (asks ? 1 : 0));
  }
  store().setUserName("player01");
}

// A read before the pay that fails or gives no number leaves nothing to
// compare with; a read after it that fails or gives no number decides
// nothing, and the next question reads again.
TEST_F(MVOrderCheckTest, ABalanceThatCannotBeReadTellsNothing) {
  const std::vector<Value> unread = {
      Value::dict({{"z", "0"}, {"code", 0}, {"b", "940"}, {"xingbi", "44"}}),
      Value::dict({{"z", "1"}, {"code", 1}}),
      Value::dict({{"z", "1"}, {"code", 1}, {"b", Value::array({})}, {"xingbi", Value::array({})}}),
      Value::dict({{"z", "1"}, {"code", 1}, {"b", "many"}, {"xingbi", "many"}}),
  };
  for (const Balance balance : {Balance::PlatformCurrency, Balance::Vouchers, Balance::StarCoins}) {
    const char* path = MVOrderCheck::path(balance);
    SCOPED_TRACE(path);
    const Value amount = balance == Balance::PlatformCurrency ? "60" : "6";
    // Not read before: the check never says paid, and asks nothing.
    for (const Value& odd : unread) {
      SCOPED_TRACE(os::describe(odd));
      MVOrderCheck::forgetPaysForTesting();
      setBalances(1000, "50", "50");
      server_.replyOnce(PlatformAPIServer::route(path), ScriptedJSONServer::Reply::JSON(odd));
      auto pay = payFrom(balance, amount);
      setBalances(940, "44", "44");
      const auto asked = count(path);
      EXPECT_EQ(ask(pay->paid()), std::optional<bool>(false));
      EXPECT_EQ(count(path), asked);
    }
    // Not read after: nothing decided until a read gives a number.
    MVOrderCheck::forgetPaysForTesting();
    setBalances(1000, "50", "50");
    auto pay = payFrom(balance, amount);
    setBalances(940, "44", "44");
    for (const Value& odd : unread) {
      server_.replyOnce(PlatformAPIServer::route(path), ScriptedJSONServer::Reply::JSON(odd));
      EXPECT_EQ(ask(pay->paid()), std::optional<bool>(false)) << os::describe(odd);
    }
    os::testing::HttpFault dropped;
    dropped.closeWithoutAnswer = true;  // every try (a read is tried again once)
    server_.fault(PlatformAPIServer::route(path), dropped);
    EXPECT_EQ(ask(pay->paid()), std::optional<bool>(false)) << "no answer";
    server_.resetScripts();
    EXPECT_EQ(ask(pay->paid()), std::optional<bool>(true)) << "the balance as read says paid";
  }
}

// The order pays: the paid records must list this order's own number.
TEST_F(MVOrderCheckTest, AnOrderIsPaidOnlyWhenThePaidRecordsListItsNumber) {
  ASSERT_NO_FATAL_FAILURE(placeOrder("ord-free-1", "0"));     // free: complete at once
  ASSERT_NO_FATAL_FAILURE(placeOrder("ord-page-2", "6.16"));  // a page order, not paid
  struct Case {
    const char* number;
    bool paid;
  };
  for (const Case& k : {Case{"ord-free-1", true}, Case{"ord-page-2", false},
                        Case{"ord-never-sent", false}, Case{"ord-free", false}, Case{"", false}}) {
    SCOPED_TRACE(k.number);
    EXPECT_EQ(ask(MVOrderCheck::orderPaid(Value(k.number))), std::optional<bool>(k.paid));
  }
  EXPECT_EQ(lastBody(kMVAPIPayRecords)["c"], Value(MVOrderCheck::kPaidRecordsStatus));
  EXPECT_EQ(lastBody(kMVAPIPayRecords)["z"], Value("player01"));
  // Paid once its page is paid; never from another player's record.
  ASSERT_TRUE(server_.markPaid("ord-page-2"));
  EXPECT_EQ(ask(MVOrderCheck::orderPaid(Value("ord-page-2"))), std::optional<bool>(true));
  store().setUserName("player02");
  EXPECT_EQ(ask(MVOrderCheck::orderPaid(Value("ord-free-1"))), std::optional<bool>(false));
}

}  // namespace
