// ZELTLightChannelDelegate: the channel core's side of the adapter
// libZELTLightChannel. Called on the main queue.
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"

struct ZELTChannelOrderInfo;

class ZELTLightChannelDelegate {
 public:
  virtual ~ZELTLightChannelDelegate() = default;

  // A platform login: {"token", "uid", "channel_code"}, each a "%@" text.
  virtual void zeltChannel_LightGetChannelLoginCallBack(const os::Value& loginRecord) = 0;
  // The role was handed on to the platform ({"status": "success"}).
  virtual void zeltChannel_getUpdateRoleCallBack(const os::Value& statusRecord) = 0;
  // The cashier's outcome for one order ({"status": "success"} and the order
  // the cashier was opened with).
  virtual void zeltChannel_getPaySuccessCallBack(
      const os::Value& statusRecord, const std::shared_ptr<const ZELTChannelOrderInfo>& order) = 0;
  virtual void zeltChannel_getPayFailCallBack(
      const os::Value& statusRecord, const std::shared_ptr<const ZELTChannelOrderInfo>& order) = 0;
  // A logout, from the game page or the platform's user centre ("success").
  virtual void zeltChannel_logOutCallBack(const std::string& text) = 0;
};
