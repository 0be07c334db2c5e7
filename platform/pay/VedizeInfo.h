// VedizeInfo: the wallet-app pay and Vedize top-up reply: signStr <- "c", the order string
// the server signed for the wallet application; code and mesage stay nil.
// Values are kept as the reply gives them (text or number); nil where the
// reply has nothing or a field of another kind (PayReplyField), and for a
// reply that is no dictionary.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class VedizeInfo : public MVBaseResponse {
 public:
  os::Value signStr;

  static std::shared_ptr<VedizeInfo> responseWithDic(const os::Value& dic);

  std::string className() const override { return "VedizeInfo"; }
};
