// MVOrderCheck: the result poll's questions about one order whose pay ended
// without an answer of the server (NSObject_MVPayAPI's unknown outcome).
// Each says "paid" only from evidence about that order, never from an
// answer that may belong to another one:
//
//   order pay    (H5, wallet app, official WeChat: each sends its order
//                number) the pay records settle it, the balance is never
//                asked: paid when the player's paid pay records
//                ("pay/payRecords", status "1", first page) list a row
//                whose order id is that number.
//   balance pay  (platform currency, vouchers, star coins: no order number
//                is sent, so no record of this order exists to ask for) the
//                balance is the only evidence, read so that only this pay
//                can explain the change:
//                  before  read from the path the check reads
//                          ("Ttbpay/getTTB", "Ttbpay/getDJQ", the pay-way
//                          list's "xingbi"), just before the pay is sent
//                          (BalancePay::readBeforeThenSend);
//                  after   the first read after the pay ended unanswered
//                          that gives a number decides the check: paid when
//                          it is exactly before - amount; anything else
//                          (unchanged, moved otherwise) tells nothing, and
//                          the check reads no more, so a debit made
//                          elsewhere later is never taken for this pay.
//                          A read that fails or gives no number decides
//                          nothing; the next question reads again.
//                  alone   any other pay of the same balance (of the
//                          same account) in this process whose outcome is
//                          not settled while this pay's reads ran voids
//                          the check (it tells nothing; the game hears the
//                          pending report): an earlier one not settled when
//                          "before" was read, or a later one made before
//                          the deciding read. A pay is settled by its
//                          answer (taken or refused), or once its own
//                          check ended (found it paid, or ran its minute
//                          out and the order heard the pending report). A
//                          read made while the session is another
//                          account's tells nothing.
//                An amount of 0 or less, or a "before" that could not be
//                read as a number, tells nothing either.
// What is left: a debit of exactly this amount from the same account made
// elsewhere (another game, another device) within the seconds between the
// read before and the deciding read after is taken for this pay; so is an
// earlier pay of this process whose answer was lost, carried out by the
// server only after its own check had ended.
//
// Nothing here says "not paid": a server may still take money it was sent.
// Main queue only; the answers come there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/DecimalNumber.h"
#include "platform/pay/MVPayResultPoll.h"

class MVOrderCheck {
 public:
  enum class Balance { PlatformCurrency, Vouchers, StarCoins };

  // The pay records' status that lists paid orders, and the page asked.
  static constexpr const char* kPaidRecordsStatus = "1";
  static constexpr const char* kFirstPage = "1";

  // One pay from a balance, from the tap until its outcome is settled.
  class BalancePay : public std::enable_shared_from_this<BalancePay> {
   public:
    // Reads "before" now, then calls send (once, whatever the read gave).
    void readBeforeThenSend(std::function<void()> send);
    // The pay's answer came (taken or refused), or its check ended: its
    // outcome is settled.
    void settle();
    // The question for the result poll: paid as the balance says (above).
    MVPayResultPoll::Question paid();

    BalancePay(Balance balance, std::string account, const os::Value& amount, std::uint64_t place);

   private:
    // Whether the session is still the paying account, every other pay of
    // its balance was settled and none was made after this one.
    bool alone() const;
    void decide(bool paid);

    const Balance balance_;
    const std::string account_;  // the session's user name at the tap
    const os::Value amount_;
    const std::uint64_t place_;
    os::foundation::DecimalNumber before_;
    bool beforeRead_ = false;
    bool voided_ = false;
    bool reading_ = false;  // a read after the pay is under way
    std::optional<bool> verdict_;
  };

  // A pay of `amount` (in the balance's unit: whole platform currency, or
  // yuan) from the balance of the session's account, counted from now
  // among that balance's pays not settled.
  static std::shared_ptr<BalancePay> balancePay(Balance balance, const os::Value& amount);
  // Forgets every pay (a test's next case starts with none unsettled).
  static void forgetPaysForTesting();

  // The question for an order pay sent with the order number.
  static MVPayResultPoll::Question orderPaid(const os::Value& orderNumber);

  // The path each balance is read from ("Ttbpay/getTTB", "Ttbpay/getDJQ",
  // "pay/getPayWayios"; "pay/payRecords" for orders).
  static const char* path(Balance balance);

  MVOrderCheck() = delete;
};
