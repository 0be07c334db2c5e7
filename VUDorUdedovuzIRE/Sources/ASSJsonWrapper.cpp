#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"

#include "os/foundation/JSONSerialization.h"

using os::foundation::JSONSerialization;

std::optional<os::Data> ASSJsonWrapper::convertToJsonDataWithDictionary(const os::Value& object) {
  if (!JSONSerialization::isValidJSONObject(object)) return std::nullopt;
  return JSONSerialization::dataWithJSONObject(object);
}

std::optional<std::string> ASSJsonWrapper::convertToJsonStringWithDictionary(
    const os::Value& object) {
  auto data = convertToJsonDataWithDictionary(object);
  if (!data) return std::nullopt;
  return os::stringFromData(*data);
}

os::Value ASSJsonWrapper::convertoDictionaryWithJsonData(const std::optional<os::Data>& data) {
  if (!data) return os::Value();
  return JSONSerialization::JSONObjectWithData(
      *data,
      os::foundation::kJSONReadingMutableContainers | os::foundation::kJSONReadingFragmentsAllowed);
}

os::Value ASSJsonWrapper::convertoDictionaryWithJsonString(const std::optional<std::string>& text) {
  if (!text) return os::Value();
  const std::string_view bytes = std::string_view(*text).substr(0, text->find('\0'));
  return convertoDictionaryWithJsonData(os::dataFromString(bytes));
}
