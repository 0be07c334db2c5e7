// ZRRpcReply: the reading of an RPC reply, step by step, apart from the
// transport (ZRRpcBaseOperation and ZRRpcOperation call these on the request
// thread; the fuzz target calls them on bytes).
//
//   envelope  an HTTP status other than 200: code 0; no reply text (none,
//             or empty): code 1; text that is not JSON: code 2; else the
//             parsed object (mutable containers).
//   result    "resultStatus" (number or numeric text, as a signed 32-bit
//             integer) 1000: the "result" member (possibly nil); any other:
//             an error with that code, "memo" as reason and "tips", else
//             "memo", else the status as text as description.
//   decoding  the result into the method's return type; a failure of the
//             decoder is code 2 like a reply that is not JSON, with the
//             decoder's failure under NSUnderlyingError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/net/URLResponse.h"
#include "os/runtime/Class.h"

class ZRRpcReply {
 public:
  static constexpr std::int32_t kSuccessStatus = 1000;

  // The envelope, or nil with *error set.
  static os::Value parseEnvelope(const os::net::URLResponsePtr& response,
                                 const std::optional<std::string>& text,
                                 const std::optional<os::Data>& data, os::ErrorPtr* error);
  // The "result" of a successful envelope (nil when missing), or nil with
  // *error set.
  static os::Value resultOfEnvelope(const os::Value& envelope, os::ErrorPtr* error);
  // The typed result, or nil with *error set when decoding fails.
  static os::Value decodeResult(const os::Value& result, std::string_view returnType,
                                const os::runtime::Class* elementClass,
                                const std::optional<std::string>& text, os::ErrorPtr* error);
  // Error code 2 for a reply text.
  static os::ErrorPtr badFormatError(const std::optional<std::string>& text,
                                     const os::Value& extra = os::Value());
};
