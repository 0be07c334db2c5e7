#include "platform/pay/GetMyDiscountResult.h"

std::shared_ptr<GetMyDiscountResult> GetMyDiscountResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetMyDiscountResult>();
  result->code = dic["z"];
  result->discountNum = dic["b"];
  result->mesage = dic["c"];
  return result;
}
