#include "platform/image/MVScaleFromFileName.h"

#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when the whole text is "@[0-9]+\.?[0-9]*x".
bool isScaleSuffix(std::string_view s) {
  std::size_t i = 0;
  if (i >= s.size() || s[i] != '@') return false;
  ++i;
  std::size_t digits = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i + 1 == s.size() && s[i] == 'x';
}

}  // namespace

double MVScaleFromFileName(std::string_view path) {
  if (path.empty() || path.back() == '/') return 1;
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name without its extension.
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  // The pattern "@[0-9]+\.?[0-9]*x$" with "$" at every line end: per line
  // the leftmost match ending there; the last match wins.
  double scale = 1;
  std::size_t lineStart = 0;
  while (lineStart <= name.size()) {
    std::size_t lineEnd = name.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = name.size();
    std::string_view line = name.substr(lineStart, lineEnd - lineStart);
    for (std::size_t at = line.find('@'); at != std::string_view::npos;
         at = line.find('@', at + 1)) {
      std::string_view match = line.substr(at);
      if (match.size() > 2 && isScaleSuffix(match)) {
        scale = std::strtod(std::string(match.substr(1, match.size() - 2)).c_str(), nullptr);
        break;
      }
    }
    lineStart = lineEnd + 1;
  }
  return scale;
}
