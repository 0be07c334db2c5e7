// Text that a stand-in puts into the HTML pages it serves:
//  - escapeHTML: text as element content or a quoted attribute value (either
//    quote): the markup characters become references;
//  - scriptJSON: a value as a JSON literal inside a <script> element: the
//    characters that could end the element or a script string ("<", ">",
//    "&", U+2028, U+2029) are written as \u escapes, so no value can close
//    the script or start markup, and the page's script reads the value back
//    exactly.
#pragma once

#include <string>

#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"

inline std::string escapeHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "null" for a value JSON cannot hold (text that is not UTF-8 included).
inline std::string scriptJSON(const os::Value& value) {
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      value, os::foundation::kJSONWritingFragmentsAllowed);
  if (!data) return "null";
  const std::string json(data->begin(), data->end());
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003C";
    } else if (c == '>') {
      out += "\\u003E";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}
