// PtbPay: the platform-currency pay reply: code <- "z", mesage <- "c", orderID <- "b".
// Values are kept as the reply gives them (text or number); nil where the
// reply has nothing or a field of another kind (PayReplyField), and for a
// reply that is no dictionary.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class PtbPay : public MVBaseResponse {
 public:
  os::Value orderID;

  static std::shared_ptr<PtbPay> responseWithDic(const os::Value& dic);

  std::string className() const override { return "PtbPay"; }
};
