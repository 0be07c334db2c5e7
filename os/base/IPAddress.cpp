/*
 * Strips a pair of enclosing brackets and lets inet_pton decide whether the rest is an IPv4 or
 * IPv6 address.
 */
#include "os/base/IPAddress.h"

#include <arpa/inet.h>

namespace os {

std::optional<std::string> literalIPAddress(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string text(host);
  // inet_pton stops at the first NUL, so without this check an address followed by a NUL and more
  // text would be accepted.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  unsigned char address[16];
  if (inet_pton(AF_INET, text.c_str(), address) == 1 ||
      inet_pton(AF_INET6, text.c_str(), address) == 1) {
    return text;
  }
  return std::nullopt;
}

}  // namespace os
