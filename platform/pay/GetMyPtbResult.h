// GetMyPtbResult: the platform-currency balance reply: code <- "z", ptb <- "b" (the
// balance), mesage <- "c".
// Values are kept as the reply gives them (text or number); nil where the
// reply has nothing or a field of another kind (PayReplyField), and for a
// reply that is no dictionary.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class GetMyPtbResult : public MVBaseResponse {
 public:
  os::Value ptb;

  static std::shared_ptr<GetMyPtbResult> responseWithDic(const os::Value& dic);

  std::string className() const override { return "GetMyPtbResult"; }
};
