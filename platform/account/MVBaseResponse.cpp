#include "platform/account/MVBaseResponse.h"

std::shared_ptr<MVBaseResponse> MVBaseResponse::responseWithDic(const os::Value&) {
  return std::make_shared<MVBaseResponse>();
}

int MVBaseResponse::intField(const os::Value& reply, std::string_view key) {
  return reply[key].intValue();
}

os::Value MVBaseResponse::textField(const os::Value& reply, std::string_view key) {
  const os::Value value = reply[key];
  return value.isString() || value.isNumber() ? value : os::Value();
}

os::Value MVBaseResponse::shownText(const os::Value& text) {
  if (!text.isString()) return text;
  const std::string& bytes = text.str();
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The character's byte count from its lead byte; four bytes are a
    // character beyond the basic plane, two UTF-16 units.
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 1;
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width > kShownTextLength) return os::Value(bytes.substr(0, i) + "…");
    units += width;
    i += length;
  }
  return text;
}
