// "%@" descriptions and platform-style format strings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os {

// The "%@" text of a value: nil "(null)", the null object "<null>", integers in
// decimal, Booleans "1"/"0", doubles the shortest text that reads back the
// same, data "<68656c6c 6f>", dates "2001-01-01 00:00:00 +0000", URLs their
// absolute text, errors their description, arrays, sets and dictionaries in
// the platform's log form (see setCollectionDescriptionHook):
//   (\n    1,\n    "two words"\n)   {\n    key = value;\n}   {(\n    1\n)}
// Nested containers are indented 4 spaces per level. Inside containers a text
// (a string, or the description of a number, date, URL...) is bare when made of
// ASCII letters, digits and "_" only, else quoted with \" \\ \n \t \r escaped
// and every UTF-16 unit beyond ASCII written "\Uxxxx"; data stays bare.
//
// Descriptions nest at most kDescriptionMaxDepth containers deep, counted
// across everything that describes on the thread (an installed hook, objects
// and errors describing their contents): a container deeper than that is
// written as the marker "..." (bare, with the indentation its opening
// bracket would have), so a value nested any depth is described with a
// bounded stack. A string "..." inside a container is quoted ("\"...\""),
// so the marker is never mistaken for one.
inline constexpr std::size_t kDescriptionMaxDepth = 512;
inline constexpr const char* kDescriptionTooDeepMarker = "...";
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
// "%@", and positional "%1$@". Arguments are Values; integers and doubles are
// taken from numbers or read from strings (intValue, longLongValue with a long
// length, doubleValue), "%s" and "%@" from anything ("%@" through describe()).
// A conversion without an argument prints nothing; "%n" writes nothing; "%d"
// prints a value beyond 32 bits in full; widths and precisions are capped at
// 4096.
std::string formatv(std::string_view fmt, const std::vector<Value>& args);
template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatv(fmt, std::vector<Value>{Value(args)...});
}

}  // namespace os
