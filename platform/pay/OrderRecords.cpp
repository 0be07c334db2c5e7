/*
 * Turns a pay records reply into one outer object whose dataArray holds further objects of the
 * same class, one per usable entry, in reply order.
 */
#include "platform/pay/OrderRecords.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<OrderRecords> OrderRecords::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<OrderRecords>();
  const os::Value data = dic["data"];
  if (!data.isArray()) return result;
  for (const os::Value& element : data.items()) {
    // Skipping shifts later records down, so an index in dataArray may differ from the index in
    // "data".
    if (!element.isDict()) continue;
    auto record = std::make_shared<OrderRecords>();
    record->orderID = PayReplyField::text(element, "z");
    record->amount = PayReplyField::text(element, "b");
    record->Paytype = PayReplyField::text(element, "paytype");
    record->creatSinceTime = PayReplyField::text(element, "create_time");
    record->creatTime = PayReplyField::text(element, "d");
    result->dataArray.push_back(std::move(record));
  }
  return result;
}
