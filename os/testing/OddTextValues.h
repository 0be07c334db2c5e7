// Reply values a screen reads where it expects a text, each with what a
// label shows for it: nothing for a missing value, the null object or a
// list, the decimal text of a number. Screens' tests run their text fields
// through this table so none shows "(null)" or a printed object.
#pragma once

#include <string>
#include <vector>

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

// The dictionary with each of the keys set to the value (removed for nil).
inline Value withFields(Value dict, const std::vector<std::string>& keys, const Value& value) {
  MutableDict copy = MutableDict::from(dict.mutableCopy());
  for (const auto& key : keys) copy.set(key, value);
  return copy.value();
}

}  // namespace os::testing
