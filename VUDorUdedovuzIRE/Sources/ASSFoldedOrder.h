#pragma once

#include <algorithm>
#include <string>

// The order the SDK sorts dictionary keys and field names in before it signs or
// logs them: byte by byte, ASCII capitals read as their lower-case letters.
inline bool assLessFolded(const std::string& a, const std::string& b) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return fold(x) < fold(y); });
}
