#include "platform/net/SDPQueryStringPair.h"

#include <algorithm>
#include <cstdint>

#include "os/base/Describe.h"
#include "os/base/Strings.h"

namespace {

// The characters a query component keeps as they are.
constexpr bool keepsUnescaped(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == '?';
}

struct UnescapedTable {
  bool keep[128] = {};
  constexpr UnescapedTable() {
    for (int c = 0; c < 128; ++c) keep[c] = keepsUnescaped(static_cast<unsigned char>(c));
  }
};
constexpr UnescapedTable kUnescaped;

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

// The length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes
// there are not one (overlong forms and encoded surrogates included).
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto b = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t left = s.size() - i;
  auto cont = [&](std::size_t k) { return (b(i + k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

bool hasSupplementary(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0xF0) return true;
  }
  return false;
}

// Plain UTF-16 order. UTF-8 bytes sort the same way unless a character past
// U+FFFF is involved (its surrogates sort below U+E000), so bytes decide
// unless one of the texts holds such a character.
bool lessInUTF16Order(std::string_view a, std::string_view b) {
  if (!hasSupplementary(a) && !hasSupplementary(b)) return a < b;
  return os::compare(a, b) < 0;
}

// The "%@" text, without a copy through describe() for strings.
std::string textOf(const os::Value& v) { return v.isString() ? v.str() : os::describe(v); }

void collectPairs(const os::Value& key, const os::Value& value,
                  std::vector<SDPQueryStringPair>& out) {
  if (value.isDict()) {
    std::vector<std::pair<std::string, os::Value>> entries = value.entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
      return lessInUTF16Order(x.first, y.first);
    });
    for (const auto& [inner, v] : entries) {
      if (v.isNil()) continue;
      os::Value nested =
          key.isNil() ? os::Value(inner) : os::Value(os::describe(key) + "[" + inner + "]");
      collectPairs(nested, v, out);
    }
  } else if (value.isArray()) {
    os::Value nested(os::describe(key) + "[]");
    for (const auto& item : value.items()) collectPairs(nested, item, out);
  } else if (value.isSet()) {
    std::vector<std::pair<std::string, os::Value>> items;
    for (const auto& item : value.items()) items.emplace_back(os::describe(item), item);
    std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
      return lessInUTF16Order(x.first, y.first);
    });
    for (const auto& [text, item] : items) collectPairs(key, item, out);
  } else {
    out.emplace_back(key, value);
  }
}

}  // namespace

std::string SDPEscapedQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (kUnescaped.keep[c]) {
        out.push_back(static_cast<char>(c));
      } else {
        appendEscaped(out, c);
      }
      ++i;
      continue;
    }
    std::size_t n = sequenceLength(text, i);
    if (n == 0) {
      // Not a character: escaped as the replacement character.
      out.append("%EF%BF%BD");
      ++i;
      // A broken sequence's continuation bytes belong to the same mistake.
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) appendEscaped(out, static_cast<unsigned char>(text[i + k]));
    i += n;
  }
  return out;
}

std::string SDPQueryStringPair::URLEncodedStringValue() const {
  std::string text = SDPEscapedQueryComponent(textOf(field_));
  if (value_.isNilOrNull()) return text;
  text.push_back('=');
  text += SDPEscapedQueryComponent(textOf(value_));
  return text;
}

std::vector<SDPQueryStringPair> SDPQueryPairsForValue(const os::Value& key,
                                                      const os::Value& value) {
  std::vector<SDPQueryStringPair> out;
  collectPairs(key, value, out);
  return out;
}

std::string SDPQueryStringForParameters(const os::Value& parameters) {
  std::string out;
  bool first = true;
  for (const auto& pair : SDPQueryPairsForValue(os::Value(), parameters)) {
    if (!first) out.push_back('&');
    first = false;
    out += pair.URLEncodedStringValue();
  }
  return out;
}
