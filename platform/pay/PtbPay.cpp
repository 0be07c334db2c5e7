#include "platform/pay/PtbPay.h"

std::shared_ptr<PtbPay> PtbPay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<PtbPay>();
  result->code = dic["z"];
  result->mesage = dic["c"];
  result->orderID = dic["b"];
  return result;
}
