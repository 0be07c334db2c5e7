/*
 * Builds a new object on each call from the reply's "z", "c" and "b" fields, read through
 * PayReplyField::text.
 */
#include "platform/pay/DiscountPayWay.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<DiscountPayWay> DiscountPayWay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<DiscountPayWay>();
  result->code = PayReplyField::text(dic, "z");
  result->mesage = PayReplyField::text(dic, "c");
  result->orderID = PayReplyField::text(dic, "b");
  return result;
}
