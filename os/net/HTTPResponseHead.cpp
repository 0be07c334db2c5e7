/*
 * Builds the head of one answer from lines fed to addLine() in order of arrival. A new status line
 * starts over, so an interim head leaves nothing behind in the final one. An empty line closes the
 * head only if its status is above zero and not 1xx; from then on every line is ignored.
 */
#include "os/net/HTTPResponseHead.h"

#include <cstdlib>

#include "os/base/Strings.h"

namespace os::net {

bool HTTPResponseHead::addLine(std::string_view line) {
  if (complete_) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    std::size_t sp = line.find(' ');
    version_ = std::string(line.substr(0, sp));
    // "HTTP/1.1 404 Not Found" gives 404, as atoi stops at the space; without a number the status
    // is 0.
    status_ =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1)).c_str());
    fields_ = HTTPHeaderFields();
    setCookieLines_.clear();
    return false;
  }
  if (line.empty()) {
    if (status_ >= 100 && status_ < 200) return false;  // interim answer
    complete_ = status_ > 0;
    return complete_;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name = os::trimASCIIWhitespace(line.substr(0, colon));
  std::string value = os::trimASCIIWhitespace(line.substr(colon + 1));
  if (equalsIgnoringCase(name, "Set-Cookie")) setCookieLines_.push_back(value);
  fields_.add(name, value, ", ");
  return false;
}

HTTPURLResponsePtr HTTPResponseHead::makeResponse(const os::URLPtr& url) const {
  return HTTPURLResponse::make(url, status_, fields_, version_);
}

}  // namespace os::net
