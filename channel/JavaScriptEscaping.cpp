/*
 * Turns text into the body of a single-quoted JavaScript literal in one pass over its bytes.
 * Ill-formed UTF-8 is repaired first by a round trip through UTF-16. Short escapes, numeric
 * escapes and the multi-byte cases are then tried in that order, and a byte that none of them
 * takes is copied.
 */
#include "channel/JavaScriptEscaping.h"

#include <cstdio>

#include "os/base/Strings.h"

std::string escapeJavaScriptSingleQuotedString(std::string_view text) {
  // Declared outside the branch because text becomes a view of it and is read until the loop ends.
  std::string repaired;
  if (!os::isValidUTF8(text)) {
    repaired = os::fromUTF16(os::toUTF16(text));
    text = repaired;
  }
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '\'':
        out += "\\'";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    // Control characters without a short escape get two hex digits: 0x1F gives \x1F.
    if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in a script.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}
