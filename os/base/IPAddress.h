// os::literalIPAddress: whether a URL's host is an IP address rather than a
// name, for the checks that treat the two differently (certificate names,
// cookie domains).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The IP address a host names literally (IPv4 in dotted-decimal form, or
// IPv6 with or without the brackets URL::host() keeps), without brackets;
// nullopt for a host name.
std::optional<std::string> literalIPAddress(std::string_view host);

}  // namespace os
