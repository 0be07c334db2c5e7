/*
 * Looks a field up by key and filters it by kind, returning it unconverted or as a nil Value,
 * without reporting why.
 */
#include "platform/pay/PayReplyField.h"

os::Value PayReplyField::text(const os::Value& reply, std::string_view key) {
  const os::Value field = reply[key];
  if (field.isString() || field.isInt() || field.isUInt() || field.isDouble()) return field;
  return os::Value();
}

os::Value PayReplyField::nonEmptyText(const os::Value& reply, std::string_view key) {
  const os::Value field = reply[key];
  return field.isString() && !field.str().empty() ? field : os::Value();
}
