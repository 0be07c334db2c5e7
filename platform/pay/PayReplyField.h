// PayReplyField: how the pay replies read their fields. The platform sends a
// field as text or as a number; a field of any other kind (an object, a
// list, a Boolean, the JSON null) reads as missing, so it is never stored,
// shown or sent on as its description.
#pragma once

#include <string_view>

#include "os/base/Value.h"

struct PayReplyField {
  // The field when it is text or a number (kept as it came); nil otherwise,
  // and for a reply that is no dictionary.
  static os::Value text(const os::Value& reply, std::string_view key);
  // The field when it is text that is not empty: the addresses and signed
  // order strings a success must carry; nil otherwise.
  static os::Value nonEmptyText(const os::Value& reply, std::string_view key);
};
