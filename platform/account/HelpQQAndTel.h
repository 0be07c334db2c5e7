// HelpQQAndTel: customer-service contacts, all inside "data": "d" message,
// "b" QQ, "z" telephone, "c" platform-currency rate, "e" gift display flag.
// code is never filled.
#pragma once

#include "platform/account/MVBaseResponse.h"

class HelpQQAndTel : public MVBaseResponse {
 public:
  os::Value QQ;
  os::Value TEL;
  os::Value ttbRate;
  os::Value libaoShow;

  static std::shared_ptr<HelpQQAndTel> responseWithDic(const os::Value& dic);

  std::string className() const override { return "HelpQQAndTel"; }
};
