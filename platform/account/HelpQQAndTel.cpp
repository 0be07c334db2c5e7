/*
 * Fills a contacts model from the reply's "data" alone; even mesage comes from in there, not from
 * the top level.
 */
#include "platform/account/HelpQQAndTel.h"

std::shared_ptr<HelpQQAndTel> HelpQQAndTel::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<HelpQQAndTel>();
  const os::Value data = dic["data"];
  result->mesage = textField(data, "d");
  result->QQ = textField(data, "b");
  result->TEL = textField(data, "z");
  result->ttbRate = textField(data, "c");
  result->libaoShow = textField(data, "e");
  return result;
}
