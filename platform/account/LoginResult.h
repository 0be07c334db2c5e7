// LoginResult: the login record of a password, phone-code or token login
// reply ("z" code, "x" message, "b" user name, "c" password, "d" sign, "e"
// login time, "rz" real-name form due, "ic", "sid", "isck" real-name state,
// "frz" real-name form may not be closed, "nrz" real-name status, "lmit").
// One record is shared by the login window, the floating button and the
// real-name form, which writes a successful check's isMustRZ, lmitTime and
// rzStatus into it; main queue only.
#pragma once

#include "platform/account/MVBaseResponse.h"

class LoginResult : public MVBaseResponse {
 public:
  os::Value userName;
  os::Value urserPwd;  // spelled so
  os::Value sign;
  os::Value sinceTime;
  os::Value rz;
  os::Value isCancel;
  os::Value sid;
  os::Value isck;
  bool isMustRZ = false;
  os::Value rzStatus;
  os::Value lmitTime;

  static std::shared_ptr<LoginResult> responseWithDic(const os::Value& dic);

  std::string className() const override { return "LoginResult"; }
};
