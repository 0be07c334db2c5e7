/*
 * Turns the role context into text that can be pasted into a script call, in a fixed order: parse,
 * wrap, write, strip, escape. Escaping comes last so that it covers the exact characters that
 * reach the script.
 */
#include "channel/store/ZELTVoucherRemark.h"

#include "channel/JavaScriptEscaping.h"
#include "os/base/Log.h"
#include "os/foundation/JSONSerialization.h"

os::Value ZELTVoucherRemark::dictionaryWithJsonString(const std::string& text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (char ch : text) {
    // JSON allows no raw control characters inside a string, so a value with a real line break
    // parses only after this.
    if (ch != '\t' && ch != '\n' && ch != '\r') stripped.push_back(ch);
  }
  os::ErrorPtr error;
  os::Value parsed = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(stripped.begin(), stripped.end()), os::foundation::kJSONReadingMutableContainers,
      &error);
  if (error) {
    os::log("json解析失败：%@", os::Value(error));
    return os::Value();
  }
  return parsed;
}

std::string ZELTVoucherRemark::remarkText(const std::string& userInfo) {
  os::Value role = dictionaryWithJsonString(userInfo);
  // Valid JSON that is no dictionary, such as an array, also ends up as an empty "data".
  if (!role.isDict()) role = os::Value::dict({});
  const auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      os::Value::dict({{"data", role}}), os::foundation::kJSONWritingPrettyPrinted);
  std::string text;
  if (!data) return text;
  for (std::uint8_t byte : *data) {
    // Filtering by byte leaves multi-byte UTF-8 characters whole, since none of their bytes equals
    // these four.
    if (byte != '\t' && byte != '\n' && byte != ' ' && byte != '\r') {
      text.push_back(static_cast<char>(byte));
    }
  }
  return text;
}

std::string ZELTVoucherRemark::remarkLiteral(const std::string& userInfo) {
  return escapeJavaScriptSingleQuotedString(remarkText(userInfo));
}
