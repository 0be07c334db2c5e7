// DeveicePlatform: the marketing name of the device's hardware identifier.
#pragma once

#include <string>

class DeveicePlatform {
 public:
  // The name for the current device's hardware identifier.
  static std::string platform();
  // The name for an identifier; the identifier itself when no rule applies.
  static std::string platformForIdentifier(const std::string& identifier);
};
