// QuickPay: a pay-page reply ("z" code, "c" message, "b" page address, "d"
// order id).
#pragma once

#include "platform/account/MVBaseResponse.h"

class QuickPay : public MVBaseResponse {
 public:
  os::Value url;
  os::Value orderID;

  static std::shared_ptr<QuickPay> responseWithDic(const os::Value& dic);

  std::string className() const override { return "QuickPay"; }
};
