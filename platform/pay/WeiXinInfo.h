// WeiXinInfo: a WeChat app-pay reply, read from the reply's "data" object:
// appid, noncestr, package, partnerid, prepayid and sign as given, and
// timestamp formatted "%@" (so a missing one reads "(null)"); a field that is
// neither text nor a number reads as missing (PayReplyField). code and
// mesage stay nil. No request of the system makes one today.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class WeiXinInfo : public MVBaseResponse {
 public:
  os::Value appid;
  os::Value noncestr;
  os::Value package;
  os::Value partnerid;
  os::Value prepayid;
  os::Value sign;
  os::Value timestamp;

  static std::shared_ptr<WeiXinInfo> responseWithDic(const os::Value& dic);

  std::string className() const override { return "WeiXinInfo"; }
};
