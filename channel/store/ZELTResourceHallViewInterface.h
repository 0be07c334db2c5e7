// ZELTResourceHallViewInterface: what the channel core asks of the resource
// hall (infinite-resource goods and welfare turntables): ZELTResourceHallView
// or, in portrait, ZELTVerResourceHallView. It takes no block from the
// channel core and closes itself when ZELTResourcePAYNotification arrives.
#pragma once

#include <string>

#include "os/base/Value.h"

class ZELTResourceHallViewInterface {
 public:
  virtual ~ZELTResourceHallViewInterface() = default;

  // The role-context JSON text; the hall's requests take "super_role_id" and
  // the server values from it.
  virtual void setUserInfo(const std::string& userInfo) = 0;
  // The whole "infiniteres/goodsnew" reply (data."list", data."rule_content",
  // data."notice").
  virtual void setResponseData(const os::Value& responseData) = 0;
  // Over a dimming cover on the key window; loads its goods and turntables.
  virtual void show() = 0;
};
