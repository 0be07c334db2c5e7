/*
 * Picks the signed order string out of the reply and passes it on unparsed.
 */
#include "platform/pay/VedizeInfo.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<VedizeInfo> VedizeInfo::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<VedizeInfo>();
  result->signStr = PayReplyField::text(dic, "c");
  return result;
}
