#include "platform/pay/MVOrderCheck.h"

#include <array>
#include <memory>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/DecimalNumber.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayReplyField.h"

namespace {

using os::Value;
using os::foundation::DecimalNumber;
using Answer = MVPayResultPoll::Answer;

// The pays of each balance sent by this process so far.
std::uint64_t& paysSent(MVOrderCheck::Balance balance) {
  static std::array<std::uint64_t, 3> sent{};
  return sent[static_cast<std::size_t>(balance)];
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

std::uint64_t MVOrderCheck::balancePaySent(Balance balance) {
  OS_DCHECK_ON_MAIN();
  return ++paysSent(balance);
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

MVPayResultPoll::Question MVOrderCheck::balancePaid(Balance balance, const Value& before,
                                                    const Value& amount, std::uint64_t place) {
  const DecimalNumber was = DecimalNumber::decimalNumberWithValue(before);
  const DecimalNumber paid = DecimalNumber::decimalNumberWithValue(amount);
  const bool canTell = !was.isNaN() && !paid.isNaN() && !paid.isZero() && !paid.isNegative();
  const DecimalNumber expected = was.decimalNumberBySubtracting(paid);
  auto said = std::make_shared<bool>(false);
  return [balance, canTell, expected, place, before, amount, said](Answer answer) {
    if (!canTell) {
      if (!*said) {
        *said = true;
        os::log("MVOrderCheck: a balance of %@ and an amount of %@ cannot show this pay", before,
                amount);
      }
      answer(false);
      return;
    }
    readBalance(balance, [balance, expected, place, answer](const Value& now) {
      if (paysSent(balance) != place) {
        // A later pay from the same balance: a debit seen may be its.
        answer(false);
        return;
      }
      const DecimalNumber is = DecimalNumber::decimalNumberWithValue(now);
      answer(!is.isNaN() && is == expected);
    });
  };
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
