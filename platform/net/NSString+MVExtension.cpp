/*
 * Converts names between underscore and camel form, changes the case of a first character,
 * recognises integers and builds URLs from loose text. Most of the work is done byte by byte with
 * ASCII rules, so UTF-8 sequences pass through whole. Only the first-character operations treat a
 * longer sequence as one character, and mk_camelFromUnderline relies on them for each later part.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "os/base/Strings.h"
#include "platform/net/NSString+MVExtension.h"

namespace {

// Depends on no locale and leaves bytes from 0x80 up alone, so multi-byte characters are not
// damaged.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first character (one composed character, as the platform's
// substringToIndex:1 takes one UTF-16 unit; for ASCII the same) and the rest.
std::size_t firstCharLength(std::string_view text) {
  // The lead byte tells the length: 0xC3, which starts É, is below 0xE0 and gives 2. The text must
  // not be empty.
  auto b = static_cast<unsigned char>(text[0]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut off at the end of the text would otherwise count past it.
  return std::min(n, text.size());
}

std::string changeFirst(std::string_view text, bool upper) {
  if (text.empty()) return std::string(text);
  std::size_t n = firstCharLength(text);
  std::string first(text.substr(0, n));
  first = upper ? os::uppercaseString(first) : os::lowercaseString(first);
  return first + std::string(text.substr(n));
}

}  // namespace

std::string NSString_MVExtension::mk_underlineFromCamel(std::string_view text) {
  if (text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    char lower = lowerASCII(c);
    // The byte differs only for A to Z, so N in userName becomes "_n".
    if (lower != c) out += '_';
    out += lower;
  }
  return out;
}

std::string NSString_MVExtension::mk_camelFromUnderline(std::string_view text) {
  if (text.empty()) return std::string(text);
  std::vector<std::string> parts = os::componentsSeparatedByString(text, "_");
  // For "_id" the first part is empty, so the result starts with the upper-cased "Id".
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    out += mk_firstCharUpper(parts[i]);
  }
  return out;
}

std::string NSString_MVExtension::mk_firstCharLower(std::string_view text) {
  return changeFirst(text, false);
}

std::string NSString_MVExtension::mk_firstCharUpper(std::string_view text) {
  return changeFirst(text, true);
}

bool NSString_MVExtension::mk_isPureInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Marks where the digits begin, so a lone sign is refused: no digit moves i past it.
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i > digits && i == text.size();
}

os::URLPtr NSString_MVExtension::mk_url(std::string_view text) {
  // The characters kept as they are: letters, digits and these.
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~%#[]";
  static constexpr auto kKeptTable = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 kKept.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return table;
  }();
  static const char* kHex = "0123456789ABCDEF";
  // The cast matters where char is signed: a byte from 0x80 up would become a negative index.
  auto isKept = [](char ch) { return kKeptTable[static_cast<unsigned char>(ch)]; };
  // Most texts are URLs already: nothing to escape, nothing to copy.
  if (std::all_of(text.begin(), text.end(), isKept)) return os::URL::parse(text);
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (isKept(ch)) {
      escaped += ch;
    } else {
      escaped += '%';
      // High half first: a space, 0x20, becomes "%20".
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return os::URL::parse(escaped);
}
