#include "platform/pay/VedizeInfo.h"

std::shared_ptr<VedizeInfo> VedizeInfo::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<VedizeInfo>();
  result->signStr = dic["c"];
  return result;
}
