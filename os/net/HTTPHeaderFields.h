// os::net::HTTPHeaderFields: HTTP header fields with case-insensitive names,
// in the order they were first set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Value.h"

namespace os::net {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

class HTTPHeaderFields {
 public:
  HTTPHeaderFields() = default;
  HTTPHeaderFields(std::initializer_list<std::pair<std::string, std::string>> fields);

  // The value for a name (any case), or nullopt.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }
  // Replaces the value (keeping the name as first written), or appends.
  void set(std::string_view name, std::string value);
  // Appends to an existing value with the separator ("," for
  // addValue:forHTTPHeaderField:, ", " when a response repeats a field).
  void add(std::string_view name, std::string_view value, std::string_view separator = ",");
  void remove(std::string_view name);
  std::size_t count() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

  // As a dictionary value (name to string), and back (non-string values are
  // described with "%@").
  os::Value toValue() const;
  static HTTPHeaderFields fromValue(const os::Value& dict);

  friend bool operator==(const HTTPHeaderFields& a, const HTTPHeaderFields& b) {
    return a.fields_ == b.fields_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace os::net
