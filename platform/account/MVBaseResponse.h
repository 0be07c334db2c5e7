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

#include "os/base/DisplayText.h"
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
  // A reply's status field when it is in the form the platform answers a
  // request with: a JSON number (not a Boolean), or a text that reads whole
  // as a decimal integer (an optional "-", then ASCII digits, nothing
  // else). nil otherwise: missing, "", "abc", "1x", " 1", "1.0", true, an
  // object. A request that changed something on the server (a pay, a claim)
  // is settled only by a reply whose status reads so; any other 2xx body
  // tells nothing about what the server did.
  static os::Value statusField(const os::Value& reply, std::string_view key);

  // What a screen of the platform takes from one reply, so a reply of any
  // size (within the transports' 4 MiB) leaves the screen responsive:
  //   kShownTextLength   a server message (toast, alert, failure block);
  //   kShownLabelLength  any other text shown in a label or a list row;
  //   kShownRowCount     the rows of one list in one reply (a list page's
  //                      page, the cashier's coupons, the welfare levels).
  // The longest server text shown to the player, in UTF-16 units.
  static constexpr std::size_t kShownTextLength = 256;
  // The longest other text of a reply shown, in UTF-16 units.
  static constexpr std::size_t kShownLabelLength = os::kDisplayTextMaxUnits;
  // The most rows of one list taken from one reply.
  static constexpr std::size_t kShownRowCount = 1000;
  // A server's text as it may be shown (a toast, an alert, the caller's
  // failure block): a text longer than kShownTextLength UTF-16 units is cut
  // to that many, a character beyond the basic plane kept or left out whole,
  // and "…" appended. Anything else is returned unchanged.
  static os::Value shownText(const os::Value& text);
  // A refusal's message as a failure block passes it on: the field as
  // shownText gives it when it is a text that is not empty or a number;
  // otherwise (missing, of another kind, a reply that is no dictionary) the
  // client's own failure text, so a failure never reaches the screen
  // without words (nor as "(null)").
  static os::Value failureText(const os::Value& reply, std::string_view key, const char* fallback);
  // A reply's value as a label shows it: os::displayText (a text or a number
  // other than a Boolean as its text, cut to kShownLabelLength UTF-16 units
  // with "…"; "" for anything else).
  static std::string labelText(const os::Value& value);
  // The first kShownRowCount elements of a list (all of a shorter one); an
  // empty array for a value that is no array.
  static os::Value shownRows(const os::Value& list);

  std::string className() const override { return "MVBaseResponse"; }
};
