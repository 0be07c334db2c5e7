// VEVEvozAvodezDelegate: the game host's side of the channel core
// VEVEvozAvodez. Every operation is optional (does nothing by default) and is
// called on the main queue.
#pragma once

#include <string>

#include "os/base/Value.h"

class VEVEvozAvodezDelegate {
 public:
  virtual ~VEVEvozAvodezDelegate() = default;

  // Channel login result: {"super_user_id", "token", "auth": "1", "birthday"}.
  virtual void zelt_LightGetChannelLoginCallBack(const os::Value& /*result*/) {}
  // The role was reported: the role reply dictionary.
  virtual void getUpdateRoleCallBack(const os::Value& /*roleReply*/) {}
  // Can-enter answer: "1" or "0".
  virtual void canEnterListenCallBack(const std::string& /*canEnter*/) {}
  // Payment outcome: {"order_id": channel order id, "cpOrder": the game's order number}.
  virtual void getPaySuccessCallBack(const os::Value& /*payResult*/) {}
  virtual void getPayFailCallBack(const os::Value& /*payResult*/) {}
  // Logged out (from the page or the platform): "success".
  virtual void logOutCallBack(const std::string& /*text*/) {}
  // A store window asks the page to open its recharge (JSON text).
  virtual void rechargeCallBack(const std::string& /*json*/) {}
};
