/*
 * Keeps HTTP header fields as an ordered list of names and values, found by name without regard to
 * case. set and add look for the name before appending, so a name stays in the place and spelling
 * it first had; set replaces its value and add extends it. The initializer list and fromValue go
 * through set, so the last value given for a name wins.
 */
#include "os/net/HTTPHeaderFields.h"

#include <cctype>

#include "os/base/Describe.h"

namespace os::net {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, and a byte above 0x7F can be
    // negative as a plain char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

HTTPHeaderFields::HTTPHeaderFields(
    std::initializer_list<std::pair<std::string, std::string>> fields) {
  for (const auto& [k, v] : fields) set(k, v);
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (equalsIgnoringCase(k, name)) return v;
  }
  return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::string value) {
  for (auto& [k, v] : fields_) {
    if (equalsIgnoringCase(k, name)) {
      v = std::move(value);
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::move(value));
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value,
                           std::string_view separator) {
  for (auto& [k, v] : fields_) {
    if (equalsIgnoringCase(k, name)) {
      // Adding "b" to "a" with separator ", " gives "a, b"; a first value gets no separator.
      v.append(separator).append(value);
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaderFields::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

os::Value HTTPHeaderFields::toValue() const {
  std::vector<std::pair<std::string, os::Value>> entries;
  entries.reserve(fields_.size());
  for (const auto& [k, v] : fields_) entries.emplace_back(k, os::Value(v));
  return os::Value::dict(std::move(entries));
}

HTTPHeaderFields HTTPHeaderFields::fromValue(const os::Value& dict) {
  HTTPHeaderFields out;
  dict.forEach([&](const std::string& k, const os::Value& v) {
    out.set(k, v.isString() ? v.str() : os::describe(v));
    return true;
  });
  return out;
}

}  // namespace os::net
