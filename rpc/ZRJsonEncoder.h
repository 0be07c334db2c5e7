// ZRJsonEncoder: the hand-written JSON writer of the RPC client. It writes
// lists, maps, texts, numbers (platform numbers and ZRNumbers), the null
// object and model objects (registered classes: their declared properties
// as members, inherited ones first) into one growing text.
//
// The text is written the client's way, which is not a general JSON writer:
//   - texts are escaped only for U+0000..U+001F, '"' and '\' ("/", non-ASCII
//     and U+007F stay as they are; other control units as "\u00xx");
//   - map keys and property names are written as they are, unescaped;
//   - numbers as their "%@" text (Booleans 1 and 0); a number that is not
//     finite as null;
//   - dates as milliseconds since 1970 (as the decoder reads them); a date
//     at the top level writes nothing;
//   - model properties that are nil or the null object are left out; in a
//     list or map the null object is written as null.
// An encoder accumulates and is never reset: it serves one value.
#pragma once

#include <string>
#include <string_view>

#include "os/base/Value.h"
#include "os/runtime/Class.h"

class ZRJsonEncoder {
 public:
  ZRJsonEncoder() { JSONRepresentation_.reserve(128); }
  static ZRJsonEncoder encoder() { return ZRJsonEncoder(); }

  // Appends the value's JSON text; answers all the text written so far.
  const std::string& encodeObject(const os::Value& object);
  void encodeArray(const os::Value& array);
  void encodeDictionary(const os::Value& dictionary);
  // A model object as the members of its class (and, first, its
  // superclasses' up to the root); recursive: without the braces.
  void encodeObject(const os::Value& object, const os::runtime::Class& cls, bool recursive);

  // The quoted form of a text followed by ",".
  static std::string jsonValueFrom(std::string_view text);
  // "isOpen" -> "open", "isA" -> "a"; anything else unchanged. Not used by
  // the encoder itself.
  static std::string normalizePropertyName(std::string_view name);

  const std::string& JSONRepresentation() const { return JSONRepresentation_; }
  void setJSONRepresentation(std::string text) { JSONRepresentation_ = std::move(text); }

 private:
  // A list element, map member or property value followed by ",".
  void appendElement(const os::Value& value);
  void removeFinalComma();

  std::string JSONRepresentation_;
};
