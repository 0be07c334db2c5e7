// ZELTChannelRoleInfo: the role the channel core hands to the adapter after a
// "200" role reply; the adapter reports it to the platform.
#pragma once

#include <string>

#include "os/base/Value.h"

struct ZELTChannelRoleInfo {
  std::string serviceId;
  std::string serviceName;
  std::string roleId;  // the channel role id of the role reply
  std::string roleName;
  std::string roleLevel;
  std::string powerValue;
  os::Value params;          // the role request form as sent
  os::Value responseObject;  // the channel core's last login reply
};
