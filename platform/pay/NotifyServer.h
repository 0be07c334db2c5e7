// NotifyServer: a pay-page reply: messge (spelled so) <- "b", code <- "z", url <- "c"
// (the H5 pay page's address). The pay requests fill it themselves (see
// NSObject(MVPayAPI)); responseWithDic reads the three keys.
// Values are kept as the reply gives them (text or number); nil where the
// reply has nothing or a field of another kind (PayReplyField), and for a
// reply that is no dictionary.
#pragma once

#include <memory>

#include "platform/account/MVBaseResponse.h"

class NotifyServer : public MVBaseResponse {
 public:
  os::Value messge;
  os::Value url;

  static std::shared_ptr<NotifyServer> responseWithDic(const os::Value& dic);

  std::string className() const override { return "NotifyServer"; }
};
