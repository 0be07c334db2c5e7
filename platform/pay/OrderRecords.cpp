#include "platform/pay/OrderRecords.h"

std::shared_ptr<OrderRecords> OrderRecords::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<OrderRecords>();
  const os::Value data = dic["data"];
  if (!data.isArray()) return result;
  for (const os::Value& element : data.items()) {
    if (!element.isDict()) continue;
    auto record = std::make_shared<OrderRecords>();
    record->orderID = element["z"];
    record->amount = element["b"];
    record->Paytype = element["paytype"];
    record->creatSinceTime = element["create_time"];
    record->creatTime = element["d"];
    result->dataArray.push_back(std::move(record));
  }
  return result;
}
