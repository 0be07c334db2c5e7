// os::Error: an error object (domain, code, user info), like NSError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"

namespace os {

// User-info keys.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* kURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// Domains.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

class Error {
 public:
  Error(std::string domain, std::int64_t code, Value userInfo = Value())
      : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

  static std::shared_ptr<const Error> make(std::string domain, std::int64_t code,
                                           Value userInfo = Value()) {
    return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
  }
  // An error whose user info carries only a localized description.
  static std::shared_ptr<const Error> withDescription(std::string domain, std::int64_t code,
                                                      std::string description);

  const std::string& domain() const { return domain_; }
  std::int64_t code() const { return code_; }
  const Value& userInfo() const { return userInfo_; }

  // The user info's description, or "The operation couldn’t be completed.
  // (<domain> error <code>.)".
  std::string localizedDescription() const;
  std::string localizedFailureReason() const;  // "" when absent
  std::shared_ptr<const Error> underlyingError() const;
  // "Error Domain=<domain> Code=<code> \"<description>\" UserInfo={...}"
  std::string description() const;

 private:
  std::string domain_;
  std::int64_t code_;
  Value userInfo_;
};

using ErrorPtr = std::shared_ptr<const Error>;

}  // namespace os
