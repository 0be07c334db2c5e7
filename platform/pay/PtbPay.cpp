/*
 * Copies three short-keyed fields of the pay reply into a new object without judging success or
 * failure.
 */
#include "platform/pay/PtbPay.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<PtbPay> PtbPay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<PtbPay>();
  result->code = PayReplyField::text(dic, "z");
  result->mesage = PayReplyField::text(dic, "c");
  result->orderID = PayReplyField::text(dic, "b");
  return result;
}
