#include "platform/account/HelpQQAndTel.h"

std::shared_ptr<HelpQQAndTel> HelpQQAndTel::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<HelpQQAndTel>();
  const os::Value data = dic["data"];
  result->mesage = data["d"];
  result->QQ = data["b"];
  result->TEL = data["z"];
  result->ttbRate = data["c"];
  result->libaoShow = data["e"];
  return result;
}
