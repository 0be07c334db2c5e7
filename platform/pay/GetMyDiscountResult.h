// GetMyDiscountResult: the voucher balance reply: code <- "z", discountNum <- "b" (the
// balance), mesage <- "c".
// Values are kept as the reply gives them (text or number); nil where the
// reply has nothing or a field of another kind (PayReplyField), and for a
// reply that is no dictionary.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class GetMyDiscountResult : public MVBaseResponse {
 public:
  os::Value discountNum;

  static std::shared_ptr<GetMyDiscountResult> responseWithDic(const os::Value& dic);

  std::string className() const override { return "GetMyDiscountResult"; }
};
