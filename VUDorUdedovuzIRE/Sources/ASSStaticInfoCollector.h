// ASSStaticInfoCollector: the device-data map of the static-data report
// (environment IE*, device ID*, application IA*, custom IC* keys, IL3) and
// the static-info hash: SHA-1 of the sorted key=value& text of the map as it
// stands before the dynamic values (IL3, IE11, IE12, IE13) and IC5 are added.
// One collector per token task; not thread-safe.
#pragma once

#include <optional>
#include <string>

#include "os/base/Value.h"

class ASSStaticInfoCollector {
 public:
  os::MutableDict environmentInfo;
  os::MutableDict deviceInfo;
  os::MutableDict appInfo;
  os::MutableDict customInfo;
  os::MutableDict dynamicInfo;

  void generateStaticInfo(const os::Value& args);
  void updateIC4(const std::optional<std::string>& value);
  std::string getCurrentStaticInfoHash() const;
  void updateDynamicInfo();
  void updateUserID(const std::string& userID);
  // The union of the five maps in the order environment, device, application,
  // custom, dynamic.
  os::Value collectAllStaticData() const;

  void generateEnvironmentInfo();
  void generateDeviceInfo(const os::Value& args);
  void generateApplicationInfo();
  void generateCustomInfo(const os::Value& args);
  static std::string generateHashForSensors();
  static std::string verifyStringNotNil(const std::optional<std::string>& value);
  static std::string currentBSSID();
};
