#include "platform/account/GameDetail.h"

std::shared_ptr<GameDetail> GameDetail::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GameDetail>();
  const os::Value data = dic["data"];
  result->iconURL = data["z"];
  result->desc = data["b"];
  result->downLoadURL = data["e"];
  result->gameName = data["f"];
  return result;
}
