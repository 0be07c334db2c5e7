/*
 * Reads single fields out of a server reply and bounds them for the screen. failureText chains two
 * of the helpers: textField drops values of the wrong kind, then shownText limits the length. No
 * state is kept between calls.
 */
#include "platform/account/MVBaseResponse.h"

#include "os/base/Describe.h"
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

os::Value MVBaseResponse::statusField(const os::Value& reply, std::string_view key) {
  const os::Value value = reply[key];
  // isNumber() would let a Boolean through, so the numeric kinds are asked for one by one.
  if (value.isInt() || value.isUInt() || value.isDouble()) return value;
  if (!value.isString()) return os::Value();
  std::string_view digits = value.str();
  // Only one sign is dropped: "-12" leaves "12" and passes, while "-" leaves nothing and "--1"
  // leaves "-1", so both give nil.
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return os::Value();
  }
  return value;
}

os::Value MVBaseResponse::shownText(const os::Value& text) {
  if (!text.isString()) return text;
  const std::string& bytes = text.str();
  std::string shown = os::cutForDisplay(bytes, kShownTextLength);
  return shown == bytes ? text : os::Value(std::move(shown));
}

os::Value MVBaseResponse::failureText(const os::Value& reply, std::string_view key,
                                      const char* fallback) {
  const os::Value field = textField(reply, key);
  // An empty text counts as no message, but the number 0 is passed on.
  if (field.isNil() || (field.isString() && field.str().empty())) return os::Value(fallback);
  return shownText(field);
}

std::string MVBaseResponse::labelText(const os::Value& value) { return os::displayText(value); }

os::Value MVBaseResponse::shownRows(const os::Value& list) {
  if (!list.isArray()) return os::Value::array({});
  if (list.count() <= kShownRowCount) return list;
  std::vector<os::Value> rows;
  rows.reserve(kShownRowCount);
  for (std::size_t i = 0; i < kShownRowCount; ++i) rows.push_back(list[i]);
  return os::Value::array(std::move(rows));
}
