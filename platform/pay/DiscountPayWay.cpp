#include "platform/pay/DiscountPayWay.h"

std::shared_ptr<DiscountPayWay> DiscountPayWay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<DiscountPayWay>();
  result->code = dic["z"];
  result->mesage = dic["c"];
  result->orderID = dic["b"];
  return result;
}
