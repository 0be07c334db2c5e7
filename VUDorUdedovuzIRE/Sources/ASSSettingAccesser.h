// ASSSettingAccesser: applies the switch fields of a gateway reply ("vkeyon",
// "logon") to ASSSettingModel, storing the switches when one changed.
#pragma once

#include "os/base/Value.h"

class ASSSettingAccesser {
 public:
  static void updateSettingModel(const os::Value& reply);
  // The reply carries an "appver" other than the stored one, and no app-list
  // request is running.
  static bool verifyVersionUpdated(const os::Value& reply);
};
