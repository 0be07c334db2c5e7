// The questions about one order against the platform API stand-in: "paid"
// only from evidence about that order (its own debit of the balance shown
// before, its own order number among the paid records), never from a
// balance that moved for another reason or a record of another order.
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

// Before the pay the cashier showed 1000 platform currency, 50 yuan of
// vouchers and 50 of star coins; the pay was of 60 (or 6 yuan). The
// balance read again says "paid" only when it is exactly that pay lower.
TEST_F(MVOrderCheckTest, ABalanceSaysPaidOnlyWhenItFellByThisPayAlone) {
  struct Case {
    const char* name;
    Balance balance;
    Value before;
    Value amount;
    long long ptbNow;
    const char* vouchersNow;
    const char* starsNow;
    bool laterPay;  // another pay from the same balance left after this one
    bool paid;
  };
  const std::vector<Case> cases = {
      {"platform currency taken", Balance::PlatformCurrency, 1000, "60", 940, "50", "50", false,
       true},
      {"platform currency untouched", Balance::PlatformCurrency, 1000, "60", 1000, "50", "50",
       false, false},
      {"platform currency fell by twice the pay", Balance::PlatformCurrency, 1000, "60", 880, "50",
       "50", false, false},
      {"platform currency rose (a top-up)", Balance::PlatformCurrency, 1000, "60", 1040, "50", "50",
       false, false},
      {"a later pay from the balance took 60", Balance::PlatformCurrency, 1000, "60", 940, "50",
       "50", true, false},
      {"vouchers taken (text before, decimals)", Balance::Vouchers, "50", "6.5", 1000, "43.5", "50",
       false, true},
      {"vouchers: another balance fell", Balance::Vouchers, "50", "6", 1000, "50", "44", false,
       false},
      {"star coins taken", Balance::StarCoins, "50.00", "6", 1000, "50", "44", false, true},
      {"star coins untouched", Balance::StarCoins, "50", "6", 1000, "50", "50", false, false},
      {"nothing to pay cannot show", Balance::Vouchers, "50", "0", 1000, "50", "50", false, false},
      {"no balance shown before", Balance::PlatformCurrency, Value(), "60", 940, "50", "50", false,
       false},
      {"a balance shown that is no number", Balance::StarCoins, "many", "6", 1000, "50", "44",
       false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto question = MVOrderCheck::balancePaid(k.balance, k.before, k.amount,
                                              MVOrderCheck::balancePaySent(k.balance));
    if (k.laterPay) MVOrderCheck::balancePaySent(k.balance);
    setBalances(k.ptbNow, k.vouchersNow, k.starsNow);
    const auto asked = count(MVOrderCheck::path(k.balance));
    EXPECT_EQ(ask(question), std::optional<bool>(k.paid));
    // A question that cannot tell does not ask.
    const bool asks =
        !k.before.isNil() && !(k.before == Value("many")) && !(k.amount == Value("0"));
    EXPECT_EQ(count(MVOrderCheck::path(k.balance)), asked + (asks ? 1 : 0));
  }
}

TEST_F(MVOrderCheckTest, ABalanceThatCannotBeReadTellsNothing) {
  for (const Balance balance : {Balance::PlatformCurrency, Balance::Vouchers, Balance::StarCoins}) {
    const char* path = MVOrderCheck::path(balance);
    SCOPED_TRACE(path);
    setBalances(940, "44", "44");
    auto question = MVOrderCheck::balancePaid(
        balance, balance == Balance::PlatformCurrency ? "1000" : "50",
        balance == Balance::PlatformCurrency ? "60" : "6", MVOrderCheck::balancePaySent(balance));
    ASSERT_EQ(ask(question), std::optional<bool>(true)) << "the balance as read says paid";
    for (const Value& refused :
         {Value::dict({{"z", "0"}, {"code", 0}, {"b", "940"}}),
          Value::dict({{"z", "1"}, {"code", 1}}),
          Value::dict(
              {{"z", "1"}, {"code", 1}, {"b", Value::array({})}, {"xingbi", Value::array({})}})}) {
      server_.replyOnce(PlatformAPIServer::route(path), ScriptedJSONServer::Reply::JSON(refused));
      EXPECT_EQ(ask(question), std::optional<bool>(false)) << os::describe(refused);
    }
    os::testing::HttpFault dropped;
    dropped.closeWithoutAnswer = true;  // every try (a read is tried again once)
    server_.fault(PlatformAPIServer::route(path), dropped);
    EXPECT_EQ(ask(question), std::optional<bool>(false)) << "no answer";
    server_.resetScripts();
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
