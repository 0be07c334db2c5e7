/*
 * Maps a reply onto a new record; "frz" becomes a plain bool, while the other fields go through
 * textField.
 */
#include "platform/account/rzResult.h"

std::shared_ptr<rzResult> rzResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<rzResult>();
  result->code = textField(dic, "z");
  result->mesage = textField(dic, "b");
  result->isMustRZ = dic["frz"].boolValue();
  result->rzStatus = textField(dic, "nrz");
  result->lmitTime = textField(dic, "lmit");
  return result;
}
