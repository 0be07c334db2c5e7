// ZELTVoucherRemark: the voucher tab's answer to its page's "get_remark":
// the role-context JSON read with the tab's reader (tabs, newlines and
// carriage returns removed, then parsed; nil, logged as "json解析失败：%@",
// for no JSON), put as the only member "data" of a new dictionary (an empty
// one when the context is unreadable), written as pretty-printed JSON, and
// stripped of every tab, newline, space and carriage return. Spaces inside
// the values go too: a role name "A B" reaches the page as "AB".
#pragma once

#include <string>

#include "os/base/Value.h"

struct ZELTVoucherRemark {
  // The tab's JSON reader.
  static os::Value dictionaryWithJsonString(const std::string& text);
  // {"data":{...}} without whitespace.
  static std::string remarkText(const std::string& userInfo);
  // remarkText written as the body of a JavaScript single-quoted literal,
  // for "CallbackFromIOS('%@')": a quote or backslash of a role value can
  // neither end the literal nor add to the script.
  static std::string remarkLiteral(const std::string& userInfo);
};
