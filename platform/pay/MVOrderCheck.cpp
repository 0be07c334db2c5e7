#include "platform/pay/MVOrderCheck.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/DecimalNumber.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayReplyField.h"

namespace {

using os::Value;
using os::foundation::DecimalNumber;
using Answer = MVPayResultPoll::Answer;

// The pays of one balance of one account in this process: how many were
// made, and the places of those whose outcome is not settled.
struct Pays {
  std::uint64_t made = 0;
  std::set<std::uint64_t> unsettled;
};

using PaysByAccount = std::map<std::pair<MVOrderCheck::Balance, std::string>, Pays>;

PaysByAccount& allPays() {
  static os::NoDestructor<PaysByAccount> all;
  return *all;
}

Pays& pays(MVOrderCheck::Balance balance, const std::string& account) {
  return allPays()[{balance, account}];
}

// The session's account: the one whose balance a read gets.
std::string sessionAccount() {
  const Value name = ShareVale::sharedInstance().userName();
  return name.isString() ? name.str() : os::describe(name);
}

// Reads the balance now; `read` gets it (nil when it could not be read).
void readBalance(MVOrderCheck::Balance balance, std::function<void(const Value&)> read) {
  const os::Object sender;
  auto unread = [read](const Value&) { read(Value()); };
  switch (balance) {
    case MVOrderCheck::Balance::PlatformCurrency:
      NSObject_MVPayAPI::GetMyPtbMoneyWithsuccess(
          sender, [read](std::shared_ptr<GetMyPtbResult> r) { read(r ? r->ptb : Value()); },
          unread);
      return;
    case MVOrderCheck::Balance::Vouchers:
      NSObject_MVPayAPI::GetMyDiscountMoneyWithsuccess(
          sender,
          [read](std::shared_ptr<GetMyDiscountResult> r) { read(r ? r->discountNum : Value()); },
          unread);
      return;
    case MVOrderCheck::Balance::StarCoins:
      NSObject_MVPayAPI::cashierPayWaysWithSuccess(
          sender,
          [read](const Value& reply) {
            read(NSObject_MVPayAPI::isOne(reply["code"]) ? PayReplyField::text(reply, "xingbi")
                                                         : Value());
          },
          [read] { read(Value()); });
      return;
  }
}

// An order id as text (a number by its description); "" for none.
std::string idText(const Value& id) {
  if (id.isString()) return id.str();
  return id.isNumber() ? os::describe(id) : std::string();
}

}  // namespace

std::shared_ptr<MVOrderCheck::BalancePay> MVOrderCheck::balancePay(Balance balance,
                                                                   const Value& amount) {
  OS_DCHECK_ON_MAIN();
  std::string account = sessionAccount();
  Pays& all = pays(balance, account);
  const std::uint64_t place = ++all.made;
  all.unsettled.insert(place);
  return std::make_shared<BalancePay>(balance, std::move(account), amount, place);
}

void MVOrderCheck::forgetPaysForTesting() { allPays().clear(); }

MVOrderCheck::BalancePay::BalancePay(Balance balance, std::string account, const Value& amount,
                                     std::uint64_t place)
    : balance_(balance), account_(std::move(account)), amount_(amount), place_(place) {}

bool MVOrderCheck::BalancePay::alone() const {
  // A read made for another account tells nothing of this one's pay.
  if (sessionAccount() != account_) return false;
  const Pays& all = pays(balance_, account_);
  if (all.made != place_) return false;  // a later pay was made
  for (const std::uint64_t other : all.unsettled) {
    if (other != place_) return false;
  }
  return true;
}

void MVOrderCheck::BalancePay::readBeforeThenSend(std::function<void()> send) {
  OS_DCHECK_ON_MAIN();
  if (!alone()) {
    // An earlier pay of the balance is not settled: its debit may land
    // between this pay's reads. The pay goes; its balance tells nothing.
    voided_ = true;
    os::log("MVOrderCheck: another pay from %@ is not settled: this pay's balance tells nothing",
            Value(path(balance_)));
    send();
    return;
  }
  auto self = shared_from_this();
  readBalance(balance_, [self, send = std::move(send)](const Value& now) {
    self->before_ = DecimalNumber::decimalNumberWithValue(now);
    self->beforeRead_ = true;
    send();
  });
}

void MVOrderCheck::BalancePay::settle() { pays(balance_, account_).unsettled.erase(place_); }

void MVOrderCheck::BalancePay::decide(bool paid) {
  verdict_ = paid;
  if (paid) {
    settle();
  } else {
    os::log("MVOrderCheck: the pay from %@ of %@ is not shown by its balance: nothing found",
            Value(path(balance_)), amount_);
  }
}

MVPayResultPoll::Question MVOrderCheck::BalancePay::paid() {
  auto self = shared_from_this();
  return [self](Answer answer) {
    if (self->verdict_) {
      answer(*self->verdict_);
      return;
    }
    const DecimalNumber amount = DecimalNumber::decimalNumberWithValue(self->amount_);
    const bool canTell = !self->voided_ && self->beforeRead_ && !self->before_.isNaN() &&
                         !amount.isNaN() && !amount.isZero() && !amount.isNegative();
    if (!canTell) {
      os::log("MVOrderCheck: %@ (a balance before of %@, an amount of %@) cannot show this pay",
              Value(self->voided_ ? "another pay not settled" : "nothing to compare"),
              self->beforeRead_ ? Value(self->before_.description()) : Value(), self->amount_);
      self->verdict_ = false;
      answer(false);
      return;
    }
    if (self->reading_) {
      answer(false);  // one read at a time: the one under way decides
      return;
    }
    self->reading_ = true;
    const DecimalNumber expected = self->before_.decimalNumberBySubtracting(amount);
    readBalance(self->balance_, [self, expected, answer](const Value& now) {
      self->reading_ = false;
      const DecimalNumber is = DecimalNumber::decimalNumberWithValue(now);
      if (is.isNaN()) {
        answer(false);  // not read: the next question reads again
        return;
      }
      // Another pay of the balance made since, or one not settled, may
      // have made the debit seen.
      self->decide(self->alone() && is == expected);
      answer(*self->verdict_);
    });
  };
}

const char* MVOrderCheck::path(Balance balance) {
  switch (balance) {
    case Balance::PlatformCurrency:
      return kMVAPIPtbBalance;
    case Balance::Vouchers:
      return kMVAPIVoucherBalance;
    case Balance::StarCoins:
      return kMVAPIPayWays;
  }
  return "";
}

MVPayResultPoll::Question MVOrderCheck::orderPaid(const Value& orderNumber) {
  return [orderNumber](Answer answer) {
    if (!orderNumber.isString() || orderNumber.str().empty()) {
      answer(false);
      return;
    }
    NSObject_MVPayAPI::payRecordsWithStatus(
        os::Object(), Value(kPaidRecordsStatus), Value(kFirstPage),
        [orderNumber, answer](std::shared_ptr<OrderRecords> records) {
          for (const auto& row :
               records ? records->dataArray : std::vector<std::shared_ptr<OrderRecords>>()) {
            if (row && idText(row->orderID) == orderNumber.str()) {
              answer(true);
              return;
            }
          }
          answer(false);
        },
        [answer](const Value&) { answer(false); });
  };
}
