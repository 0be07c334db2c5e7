// Reply values a screen reads where it expects a text, each with what a
// label shows for it: nothing for a missing value, the null object or a
// list, the decimal text of a number. Screens' tests run their text fields
// through this table so none shows "(null)" or a printed object.
//
// hostileTextValues adds what a server or a page may send on purpose or by
// mistake: texts far past the cut of a label, of every shape that costs a
// layout its time, and texts a format, a C string or a bidirectional layout
// could trip on. Screens' tables feed them to every field they show and
// check the screen with unshowableTexts and textsDrawnOutsideWhatShowsThem
// (os/testing/UI.h).
#pragma once

#include <string>
#include <vector>

#include "os/base/DisplayText.h"
#include "os/base/Value.h"

namespace os::testing {

struct OddTextValue {
  const char* name;
  Value value;  // nil: the field is missing
  std::string shown;
};

inline const std::vector<OddTextValue>& oddTextValues() {
  static const std::vector<OddTextValue> values = {
      {"missing", Value(), ""},
      {"null", Value::null(), ""},
      {"number", Value(42), "42"},
      {"array", Value::array({Value("x")}), ""},
  };
  return values;
}

// The values of oddTextValues and the hostile ones, each with what a label
// given only that value shows.
inline const std::vector<OddTextValue>& hostileTextValues() {
  static const std::vector<OddTextValue> values = [] {
    const std::size_t cut = kDisplayTextMaxUnits;
    std::vector<OddTextValue> all = oddTextValues();
    std::string words;
    while (words.size() < (3u << 20)) words += "word ";
    // A family of four joined by zero-width joiners (11 UTF-16 units),
    // starting three units before the cut.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
        "\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string beforeFamily(cut - 3, 'w');
    std::vector<OddTextValue> hostile = {
        {"decimal", Value(2.5), "2.5"},
        {"Boolean", Value(true), ""},
        {"dictionary", Value::dict({{"a", "b"}}), ""},
        {"3 MB of words", Value(words), words.substr(0, cut) + "…"},
        {"100,000 newlines", Value(std::string(100000, '\n')), std::string(cut, '\n') + "…"},
        {"format specifiers", Value("%@%s%d%n%%"), "%@%s%d%n%%"},
        {"a NUL", Value(std::string("a\0b", 3)), std::string("a\0b", 3)},
        {"a lone surrogate",
         Value("a\xED\xA0\x80"
               "b"),
         "a\xED\xA0\x80"
         "b"},
        {"a right-to-left override",
         Value("\xE2\x80\xAE"
               "abc"),
         "\xE2\x80\xAE"
         "abc"},
        {"a 50,000-character word", Value(std::string(50000, 'w')), std::string(cut, 'w') + "…"},
        // The cut keeps the man and his joiner; the woman's two units
        // would pass it, so she is left out whole.
        {"an emoji sequence across the cut", Value(beforeFamily + family),
         beforeFamily + "\xF0\x9F\x91\xA8\xE2\x80\x8D…"},
    };
    all.insert(all.end(), hostile.begin(), hostile.end());
    return all;
  }();
  return values;
}

// The dictionary with each of the keys set to the value (removed for nil).
inline Value withFields(Value dict, const std::vector<std::string>& keys, const Value& value) {
  MutableDict copy = MutableDict::from(dict.mutableCopy());
  for (const auto& key : keys) copy.set(key, value);
  return copy.value();
}

}  // namespace os::testing
