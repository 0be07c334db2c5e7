/*
 * Answers a new object for each reply; a missing balance shows as nil in ptb.
 */
#include "platform/pay/GetMyPtbResult.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<GetMyPtbResult> GetMyPtbResult::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetMyPtbResult>();
  result->code = PayReplyField::text(dic, "z");
  result->ptb = PayReplyField::text(dic, "b");
  result->mesage = PayReplyField::text(dic, "c");
  return result;
}
