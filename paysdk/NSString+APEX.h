// NSString(APEX): the string operations the payment SDK reads orders, escapes
// launch parameters and makes random identifiers with. Class operations only,
// as static members; every one may run on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/base/Value.h"

struct NSStringAPEX {
  // The JSON value of the text's UTF-8 bytes, with mutable containers; nil for
  // nil (anything but a string) or for text that does not parse.
  static os::Value objectWithString(const os::Value& string);

  // The text escaped for use inside a URL parameter: every UTF-8 byte except
  // ASCII letters, digits and "-", ".", "_", "~" becomes "%" and two
  // upper-case hex digits.
  static std::string urlStrWithUnencode(std::string_view string);

  // count characters drawn from "0123456789abcdefghijklmnopqrstuvwxyz", each
  // uniformly from os/crypto's generator (not from a generator seeded with
  // the clock, whose draws repeat within one clock tick and can be guessed).
  static std::string randomNumWithCount(std::size_t count);

  // The fields of an order ("key=value" joined by "&") as a mutable
  // dictionary: a part is split at "="; with more than one piece the key is
  // the first piece and the value the second with every double quote
  // removed (later pieces dropped); pairs with an empty key or value are
  // left out; later fields replace earlier ones. Nil for nil (anything but a
  // string).
  static os::Value parseOrder(const os::Value& orderStr);
};
