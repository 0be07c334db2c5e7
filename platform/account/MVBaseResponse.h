// MVBaseResponse: the base of the platform API's reply models. `code` and
// `mesage` (spelled so) hold what the reply gave, text or number, unchanged;
// nil where the reply had nothing. Each subclass builds itself from a reply
// dictionary with its own responseWithDic, reading its own keys; a reply
// that is no dictionary leaves every field nil. A text field holding a value
// of another kind than a text or a number (Booleans are numbers here: an
// object, an array, the JSON null) is read as missing, never as that value's
// description.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "os/base/Value.h"

class MVBaseResponse : public os::Object {
 public:
  os::Value code;
  os::Value mesage;

  // A new empty response: the base class reads nothing of the reply.
  static std::shared_ptr<MVBaseResponse> responseWithDic(const os::Value& dic);

  // A reply field compared as the platform compares status fields: a text
  // or a number converted to a 32-bit integer, 0 when missing (or when the
  // reply is no dictionary).
  static int intField(const os::Value& reply, std::string_view key);
  // A text field of a reply: its value when it is a text or a number, nil
  // otherwise (missing, or of another kind).
  static os::Value textField(const os::Value& reply, std::string_view key);

  // The longest server text shown to the player, in UTF-16 units.
  static constexpr std::size_t kShownTextLength = 256;
  // A server's text as it may be shown (a toast, an alert, the caller's
  // failure block): a text longer than kShownTextLength UTF-16 units is cut
  // to that many, a character beyond the basic plane kept or left out whole,
  // and "…" appended. Anything else is returned unchanged.
  static os::Value shownText(const os::Value& text);

  std::string className() const override { return "MVBaseResponse"; }
};
