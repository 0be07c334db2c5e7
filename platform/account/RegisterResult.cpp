#include "platform/account/RegisterResult.h"

std::shared_ptr<RegisterResult> RegisterResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<RegisterResult>();
  result->code = dic["z"];
  result->mesage = dic["d"];
  result->userName = dic["b"];
  result->userPwd = dic["c"];
  return result;
}
