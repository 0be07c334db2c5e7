/*
 * Maps a registration reply onto a new record; here "d" is the message, while QuickPay takes its
 * order id there.
 */
#include "platform/account/RegisterResult.h"

std::shared_ptr<RegisterResult> RegisterResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<RegisterResult>();
  result->code = textField(dic, "z");
  result->mesage = textField(dic, "d");
  result->userName = textField(dic, "b");
  result->userPwd = textField(dic, "c");
  return result;
}
