// ASSLogUpdater: the error-log upload call ("vedize.security.errorLog.collect",
// compression and activity indicator off, at most 30 s on the clock). Only the
// exact reply text "{"success":true}" counts as delivered.
#pragma once

#include <string>

class ASSLogUpdater {
 public:
  static constexpr double kWaitSeconds = 30.0;
  static constexpr const char* kDelivered = "{\"success\":true}";
  bool updateLog(const std::string& payload);
};
