// ASSJsonWrapper: JSON text and bytes to and from values, on
// os::foundation::JSONSerialization (compact output).
#pragma once

#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"

class ASSJsonWrapper {
 public:
  // Absent when the value is not a valid JSON object (array or dictionary).
  static std::optional<os::Data> convertToJsonDataWithDictionary(const os::Value& object);
  static std::optional<std::string> convertToJsonStringWithDictionary(const os::Value& object);
  // The top-level value (fragments allowed), nil for absent input or bad JSON.
  static os::Value convertoDictionaryWithJsonData(const std::optional<os::Data>& data);
  // The text up to its first NUL, parsed as above.
  static os::Value convertoDictionaryWithJsonString(const std::optional<std::string>& text);
};
