/*
 * Turns two top-level fields of a logout reply into a model.
 */
#include "platform/account/LoginOut.h"

std::shared_ptr<LoginOut> LoginOut::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<LoginOut>();
  result->code = textField(dic, "z");
  result->mesage = textField(dic, "b");
  return result;
}
