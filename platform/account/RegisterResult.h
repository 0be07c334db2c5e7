// RegisterResult: the reply of a registration ("z" code, "d" message, "b"
// user name, "c" password). sign and sinceTime are never filled.
#pragma once

#include "platform/account/MVBaseResponse.h"

class RegisterResult : public MVBaseResponse {
 public:
  os::Value userName;
  os::Value userPwd;
  os::Value sign;
  os::Value sinceTime;

  static std::shared_ptr<RegisterResult> responseWithDic(const os::Value& dic);

  std::string className() const override { return "RegisterResult"; }
};
