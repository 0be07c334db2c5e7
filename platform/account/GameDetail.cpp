/*
 * Copies four short-keyed fields of the reply's "data" dictionary into a new model; a value that
 * is no text or number becomes nil.
 */
#include "platform/account/GameDetail.h"

std::shared_ptr<GameDetail> GameDetail::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GameDetail>();
  const os::Value data = dic["data"];
  result->iconURL = textField(data, "z");
  result->desc = textField(data, "b");
  result->downLoadURL = textField(data, "e");
  result->gameName = textField(data, "f");
  return result;
}
