#include "platform/account/MVBaseResponse.h"

#include "os/base/DisplayText.h"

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
  std::string shown = os::cutForDisplay(bytes, kShownTextLength);
  return shown == bytes ? text : os::Value(std::move(shown));
}
