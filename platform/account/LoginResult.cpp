#include "platform/account/LoginResult.h"

std::shared_ptr<LoginResult> LoginResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<LoginResult>();
  result->code = dic["z"];
  result->mesage = dic["x"];
  result->userName = dic["b"];
  result->urserPwd = dic["c"];
  result->sign = dic["d"];
  result->sinceTime = dic["e"];
  result->rz = dic["rz"];
  result->isCancel = dic["ic"];
  result->sid = dic["sid"];
  result->isck = dic["isck"];
  result->isMustRZ = dic["frz"].boolValue();
  result->rzStatus = dic["nrz"];
  result->lmitTime = dic["lmit"];
  return result;
}
