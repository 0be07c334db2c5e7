// VadUzuRKCStore: class facade of VadUzuRKCStoreQuery for text passwords,
// and the process-wide accessibility value (kept, not used when saving:
// items are always written "after first unlock, this device only").
#pragma once

#include <optional>
#include <string>

#include "os/base/Error.h"
#include "os/base/Value.h"

class VadUzuRKCStore {
 public:
  static std::optional<std::string> passwordForService(const std::string& service,
                                                       const std::string& account,
                                                       os::ErrorPtr* error = nullptr);
  static bool deletePasswordForService(const std::string& service, const std::string& account,
                                       os::ErrorPtr* error = nullptr);
  static bool setPassword(const std::string& password, const std::string& service,
                          const std::string& account, os::ErrorPtr* error = nullptr);
  // Attribute dictionaries of every item of the service, or nil.
  static os::Value accountsForService(const std::string& service, os::ErrorPtr* error = nullptr);

  static std::optional<std::string> accessibilityType();
  static void setAccessibilityType(std::optional<std::string> type);
};
