// PayWay: a pay-way list reply: code <- "code", mesage <- "msg", and data,
// one PayWay per dictionary of the reply's "data" array with code <- "z"
// (the pay way's number) and mesage <- "b". When "data" is no array the
// list is empty; elements that are no dictionaries make no entry. Values are
// kept as the reply gives them (text or number; a field of another kind
// reads nil, PayReplyField).
#pragma once

#include <memory>
#include <vector>

#include "platform/account/MVBaseResponse.h"

class PayWay : public MVBaseResponse {
 public:
  std::vector<std::shared_ptr<PayWay>> data;

  static std::shared_ptr<PayWay> responseWithDic(const os::Value& dic);

  std::string className() const override { return "PayWay"; }
};
