/*
 * Turns a decoded pay-way reply into a tree one level deep: the outer object carries the reply's
 * own status, its children the pay ways in the order received.
 */
#include "platform/pay/PayWay.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<PayWay> PayWay::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<PayWay>();
  result->code = PayReplyField::text(dic, "code");
  result->mesage = PayReplyField::text(dic, "msg");
  const os::Value data = dic["data"];
  if (!data.isArray()) return result;
  for (const os::Value& element : data.items()) {
    if (!element.isDict()) continue;
    auto way = std::make_shared<PayWay>();
    // Children are read with the short keys and keep their own data empty.
    way->code = PayReplyField::text(element, "z");
    way->mesage = PayReplyField::text(element, "b");
    result->data.push_back(std::move(way));
  }
  return result;
}
