// "%@" descriptions and platform-style format strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os {

// The "%@" text of a value: nil "(null)", the null object "<null>", integers in
// decimal, Booleans "1"/"0", doubles the shortest text that reads back the
// same, data "<68656c6c 6f>", dates "2001-01-01 00:00:00 +0000", URLs their
// absolute text, errors their description, arrays, sets and dictionaries in
// the platform's log form (see setCollectionDescriptionHook).
std::string describe(const Value& v);

// Replaces the description of arrays and dictionaries process-wide (the
// channel layer installs one that prints readable JSON-like text). The hook
// receives the container and the indentation level; an empty hook restores
// the platform's form.
using CollectionDescriptionHook = std::function<std::string(const Value& container, int level)>;
void setCollectionDescriptionHook(CollectionDescriptionHook hook);
// The platform's own log form, whatever hook is installed.
std::string platformCollectionDescription(const Value& container, int level = 0);

// Platform format strings: the printf family (%d %i %u %ld %lld %lu %llu %zi
// %zu %x %X %o %c %s %p %f %e %g %%, flags, widths, precision, * widths) plus
// "%@". Arguments are Values; integers and doubles are taken from numbers,
// "%s" and "%@" from anything ("%@" through describe()).
std::string formatv(std::string_view fmt, const std::vector<Value>& args);
template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatv(fmt, std::vector<Value>{Value(args)...});
}

}  // namespace os
