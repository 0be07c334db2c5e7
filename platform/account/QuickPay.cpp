/*
 * Builds a new record per reply; its message comes from "c", where RegisterResult reads "d".
 */
#include "platform/account/QuickPay.h"

std::shared_ptr<QuickPay> QuickPay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<QuickPay>();
  result->code = textField(dic, "z");
  result->mesage = textField(dic, "c");
  result->url = textField(dic, "b");
  result->orderID = textField(dic, "d");
  return result;
}
