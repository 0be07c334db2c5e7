// LoginOut: the logout reply model ("z" code, "b" message). The logout
// request reads no field of its reply; the model is kept for callers that do.
#pragma once

#include "platform/account/MVBaseResponse.h"

class LoginOut : public MVBaseResponse {
 public:
  static std::shared_ptr<LoginOut> responseWithDic(const os::Value& dic);

  std::string className() const override { return "LoginOut"; }
};
