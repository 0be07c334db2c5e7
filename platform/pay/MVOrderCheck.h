// MVOrderCheck: the result poll's questions about one order whose pay ended
// without an answer of the server (NSObject_MVPayAPI's unknown outcome).
// Each says "paid" only from evidence about that order, never from an
// answer that may belong to another one:
//
//   balance pay  the balance the cashier showed before the pay (the
//                pay-way list's "ttb", "djq" or "xingbi") read again:
//                platform currency by "Ttbpay/getTTB", vouchers by
//                "Ttbpay/getDJQ", star coins by the pay-way list. Paid
//                when it is now exactly the amount lower, and no other pay
//                from the same balance left this process since (its debit
//                could be the one seen). A balance that did not move, moved
//                otherwise, or could not be read tells nothing; so does an
//                amount of 0 or a balance before that is no number.
//   order pay    the order number sent: paid when the player's paid pay
//                records ("pay/payRecords", status "1", first page) list
//                a row whose order id is that number.
//
// Nothing here says "not paid": a server may still take money it was sent.
// Main queue only; the answers come there.
#pragma once

#include <cstdint>

#include "os/base/Value.h"
#include "platform/pay/MVPayResultPoll.h"

class MVOrderCheck {
 public:
  enum class Balance { PlatformCurrency, Vouchers, StarCoins };

  // The pay records' status that lists paid orders, and the page asked.
  static constexpr const char* kPaidRecordsStatus = "1";
  static constexpr const char* kFirstPage = "1";

  // Called as a pay from the balance leaves: the pay's place among the
  // balance's pays of this process, for balancePaid.
  static std::uint64_t balancePaySent(Balance balance);

  // The question for the pay with that place: paid when the balance, which
  // was `before`, is now `before` - `amount` (in the balance's unit: whole
  // platform currency, or yuan).
  static MVPayResultPoll::Question balancePaid(Balance balance, const os::Value& before,
                                               const os::Value& amount, std::uint64_t place);
  // The question for an order pay sent with the order number.
  static MVPayResultPoll::Question orderPaid(const os::Value& orderNumber);

  // The path each question asks ("Ttbpay/getTTB", "Ttbpay/getDJQ",
  // "pay/getPayWayios"; "pay/payRecords" for orders).
  static const char* path(Balance balance);

  MVOrderCheck() = delete;
};
