#include "platform/account/QuickPay.h"

std::shared_ptr<QuickPay> QuickPay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<QuickPay>();
  result->code = dic["z"];
  result->mesage = dic["c"];
  result->url = dic["b"];
  result->orderID = dic["d"];
  return result;
}
