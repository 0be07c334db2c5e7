// rzResult: the reply of a real-name check ("z" code, "b" message, "frz"
// real-name form may not be closed, "nrz" real-name status, "lmit").
#pragma once

#include "platform/account/MVBaseResponse.h"

class rzResult : public MVBaseResponse {
 public:
  bool isMustRZ = false;
  os::Value rzStatus;
  os::Value lmitTime;

  static std::shared_ptr<rzResult> responseWithDic(const os::Value& dic);

  std::string className() const override { return "rzResult"; }
};
