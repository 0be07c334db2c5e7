// AidStorage: the aid of each application name in the standard user
// defaults: the aid under "LlMrufgfJhwwKFve" + name, the time it was stored
// (seconds since 1970, a double) under "uWaFVwiCOsDiGVFw" + name.
#pragma once

#include <string>

class AidStorage {
 public:
  static constexpr const char* kAidKeyPrefix = "LlMrufgfJhwwKFve";
  static constexpr const char* kTimeKeyPrefix = "uWaFVwiCOsDiGVFw";

  static AidStorage& instance();

  // Stores the aid with the current time and synchronises.
  static void setAid(const std::string& aid, const std::string& appName);
  // The stored aid, "" when none.
  static std::string aidValue(const std::string& appName);
  // When it was stored, 0 when never.
  static double aidGenTime(const std::string& appName);
  // Stores "" and 0.
  static void cleanAid(const std::string& appName);
};
