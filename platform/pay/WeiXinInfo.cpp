#include "platform/pay/WeiXinInfo.h"

#include "os/base/Describe.h"

std::shared_ptr<WeiXinInfo> WeiXinInfo::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<WeiXinInfo>();
  const os::Value data = dic["data"];
  result->appid = data["appid"];
  result->noncestr = data["noncestr"];
  result->package = data["package"];
  result->partnerid = data["partnerid"];
  result->prepayid = data["prepayid"];
  result->sign = data["sign"];
  result->timestamp = os::Value(os::describe(data["timestamp"]));
  return result;
}
