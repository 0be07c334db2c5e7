/*
 * Answers a new object for each reply, so callers look for nil in its fields, not for a null
 * pointer.
 */
#include "platform/pay/GetMyDiscountResult.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<GetMyDiscountResult> GetMyDiscountResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetMyDiscountResult>();
  result->code = PayReplyField::text(dic, "z");
  result->discountNum = PayReplyField::text(dic, "b");
  result->mesage = PayReplyField::text(dic, "c");
  return result;
}
