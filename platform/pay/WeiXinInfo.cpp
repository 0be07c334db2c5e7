/*
 * Flattens the nested object of the reply into one record of fields.
 */
#include "platform/pay/WeiXinInfo.h"

#include "os/base/Describe.h"
#include "platform/pay/PayReplyField.h"

std::shared_ptr<WeiXinInfo> WeiXinInfo::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<WeiXinInfo>();
  const os::Value data = dic["data"];
  result->appid = PayReplyField::text(data, "appid");
  result->noncestr = PayReplyField::text(data, "noncestr");
  result->package = PayReplyField::text(data, "package");
  result->partnerid = PayReplyField::text(data, "partnerid");
  result->prepayid = PayReplyField::text(data, "prepayid");
  result->sign = PayReplyField::text(data, "sign");
  // Always text, even for a number or a missing value, so a nil check on timestamp cannot tell
  // that the reply lacked it.
  result->timestamp = os::Value(os::describe(PayReplyField::text(data, "timestamp")));
  return result;
}
