#include "platform/pay/PayWay.h"

std::shared_ptr<PayWay> PayWay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<PayWay>();
  result->code = dic["code"];
  result->mesage = dic["msg"];
  const os::Value data = dic["data"];
  if (!data.isArray()) return result;
  for (const os::Value& element : data.items()) {
    if (!element.isDict()) continue;
    auto way = std::make_shared<PayWay>();
    way->code = element["z"];
    way->mesage = element["b"];
    result->data.push_back(std::move(way));
  }
  return result;
}
