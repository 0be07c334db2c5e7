#include "platform/pay/GetMyPtbResult.h"

std::shared_ptr<GetMyPtbResult> GetMyPtbResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetMyPtbResult>();
  result->code = dic["z"];
  result->ptb = dic["b"];
  result->mesage = dic["c"];
  return result;
}
