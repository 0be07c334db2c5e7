/*
 * Builds the login record from the reply's top level without looking at the code, so a refusal
 * yields a record too.
 */
#include "platform/account/LoginResult.h"

std::shared_ptr<LoginResult> LoginResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<LoginResult>();
  result->code = textField(dic, "z");
  result->mesage = textField(dic, "x");
  result->userName = textField(dic, "b");
  result->urserPwd = textField(dic, "c");
  result->sign = textField(dic, "d");
  result->sinceTime = textField(dic, "e");
  result->rz = textField(dic, "rz");
  result->isCancel = textField(dic, "ic");
  result->sid = textField(dic, "sid");
  result->isck = textField(dic, "isck");
  // Converted to a bool at once, unlike its neighbours: the text "1" gives true.
  result->isMustRZ = dic["frz"].boolValue();
  result->rzStatus = textField(dic, "nrz");
  result->lmitTime = textField(dic, "lmit");
  return result;
}
