/*
 * Holds the process's one order and relays its outcome to the caller's blocks, which run inside
 * the report call itself.
 */
#include "platform/pay/MVCashierOrder.h"

#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"

MVCashierOrder& MVCashierOrder::current() {
  OS_DCHECK_ON_MAIN();
  static os::NoDestructor<MVCashierOrder> order;
  return *order;
}

void MVCashierOrder::clearPrices() {
  OS_DCHECK_ON_MAIN();
  realMoney = os::Value();
  couponDeductedMoney = os::Value();
  couponId = os::Value();
}

void MVCashierOrder::reportSuccess(const os::Value& message) const {
  OS_DCHECK_ON_MAIN();
  // A copy: the block may open the next order and overwrite this one.
  const os::Value paid = money;
  // The relay is copied too, so it outlives the call even when it assigns new blocks to this very
  // order.
  if (auto block = success) block(message, paid);
}

void MVCashierOrder::reportFailure(const os::Value& message, const os::Value& code) const {
  OS_DCHECK_ON_MAIN();
  const os::Value ordered = money;
  if (auto block = faild) block(message, code, ordered);
}
