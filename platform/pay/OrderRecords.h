// OrderRecords: the pay records reply. The top-level record holds only
// dataArray (its code and mesage stay nil): one record per dictionary of the
// reply's "data" array, each with orderID <- "z", amount <- "b", Paytype <-
// "paytype", creatSinceTime <- "create_time", creatTime <- "d". When "data"
// is no array the list is empty; elements that are no dictionaries make no
// record. Values are kept as the reply gives them (text or number; a field
// of another kind reads nil, PayReplyField).
#pragma once

#include <memory>
#include <vector>

#include "platform/account/MVBaseResponse.h"

class OrderRecords : public MVBaseResponse {
 public:
  std::vector<std::shared_ptr<OrderRecords>> dataArray;
  os::Value orderID;
  os::Value amount;
  os::Value Paytype;
  os::Value creatSinceTime;
  os::Value creatTime;

  static std::shared_ptr<OrderRecords> responseWithDic(const os::Value& dic);

  std::string className() const override { return "OrderRecords"; }
};
