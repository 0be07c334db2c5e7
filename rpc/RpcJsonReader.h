// RpcJsonReader: a quick reader for the usual shape of an RPC reply body,
// beside the platform's JSON reader (os::foundation::JSONSerialization).
//
// Replies are small UTF-8 objects of plain members: reading them through the
// platform reader's event handler (a frame per container, each text and key
// copied twice and checked for UTF-8 twice, every member compared with the
// ones before it) took more time than decoding the result. This reader builds
// the same values (mutable containers, key order kept, a repeated key keeping
// its first place and its last value, numbers by the same readings) straight
// from the bytes, for text that is:
//   - an object or an array at the top, with nothing but JSON white space
//     around it (no byte-order mark, no NUL);
//   - ASCII in its texts and keys (non-ASCII only through \u escapes that
//     are not lone surrogates);
//   - at most kMaxDepth containers deep;
//   - free of numbers too big for a double.
// Anything else, malformed text included, answers nullopt, and the caller
// reads the body with the platform reader, which answers the value or the
// error. So the outcome of a reply never depends on which reader read it.
#pragma once

#include <optional>

#include "os/base/Data.h"
#include "os/base/Value.h"

class RpcJsonReader {
 public:
  static constexpr int kMaxDepth = 64;

  // The parsed value (mutable containers), or nullopt: read with the
  // platform reader.
  static std::optional<os::Value> read(const os::Data& data);
};
