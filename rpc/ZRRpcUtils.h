// ZRRpcUtils: the RPC client's errors. Every failed call ends in one error
// of the domain "ZRRpcErrorDomain" whose user info holds the reason under
// NSLocalizedFailureReasonErrorKey and the text shown to people under
// NSLocalizedDescriptionKey; transport failures add the transport error
// under "kZRRpcErrorCauseError".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/base/Error.h"

inline constexpr const char* kZRRpcErrorDomain = "ZRRpcErrorDomain";
inline constexpr const char* kZRRpcErrorCauseError = "kZRRpcErrorCauseError";

enum ZRRpcErrorCode : std::int32_t {
  ZRRpcErrorCodeNetwork = 0,        // transport failed, or an HTTP status other than 200
  ZRRpcErrorCodeEmptyResponse = 1,  // no reply text
  ZRRpcErrorCodeBadFormat = 2,      // the reply is not JSON (or does not decode)
  ZRRpcErrorCodeCancelled = 4,      // the transport was cancelled
};

class ZRRpcUtils {
 public:
  // An error of the domain; its user info holds the reason, then the
  // description, and stops at the first one missing (no reason: empty).
  // extra entries (such as the cause) are added after them.
  static os::ErrorPtr errorWithCode(std::int32_t code, std::optional<std::string> reason,
                                    std::optional<std::string> description,
                                    const os::Value& extra = os::Value());
};
