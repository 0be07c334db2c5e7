// GetNotice: the login notice ("code", "msg"; "content", "status" and "id"
// inside "data"). status is the "%@" text of the reply's value, so a
// missing status reads "(null)"; content keeps a JSON null as the null
// object (such a notice is never shown).
#pragma once

#include "platform/account/MVBaseResponse.h"

class GetNotice : public MVBaseResponse {
 public:
  os::Value content;
  std::string status;
  os::Value noticeId;

  static std::shared_ptr<GetNotice> responseWithDic(const os::Value& dic);

  std::string className() const override { return "GetNotice"; }
};
