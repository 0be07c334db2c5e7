// ZELTChannelOrderInfo: one accepted channel order, handed by the channel core
// to the adapter, which opens the platform cashier with it. The adapter hands
// the same record back with the cashier's outcome, so the outcome always
// names the order that was paid.
#pragma once

#include <string>

#include "os/base/Value.h"

struct ZELTChannelOrderInfo {
  std::string goodID;
  std::string payMoney;
  std::string goodName;     // spaces removed
  std::string gameOrderSn;  // the channel order id of the order reply
  std::string serviceId;
  std::string serviceName;
  std::string roleId;  // the channel role id
  std::string roleName;
  std::string powerValue;
  std::string remark;
  os::Value responseObject;  // the order reply
  os::Value params;  // the order request form as sent ("game_order_sn": the game's order number)
};
