#include "platform/account/rzResult.h"

std::shared_ptr<rzResult> rzResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<rzResult>();
  result->code = dic["z"];
  result->mesage = dic["b"];
  result->isMustRZ = dic["frz"].boolValue();
  result->rzStatus = dic["nrz"];
  result->lmitTime = dic["lmit"];
  return result;
}
