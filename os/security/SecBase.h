// os::security status codes (OSStatus values of the platform's security
// services) and their messages.
#pragma once

#include <cstdint>
#include <string>

namespace os::security {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecBadReq = -909;
inline constexpr OSStatus errSecInternalComponent = -2070;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecDecode = -26275;
inline constexpr OSStatus errSecNoSuchAttr = -25303;
inline constexpr OSStatus errSecMissingEntitlement = -34018;
// Trust evaluation failures (SecTrustEvaluateWithError error codes).
inline constexpr OSStatus errSecHostNameMismatch = -67602;
inline constexpr OSStatus errSecCertificateExpired = -67818;
inline constexpr OSStatus errSecCertificateNotValidYet = -67819;
inline constexpr OSStatus errSecNotTrusted = -67843;

// The platform's message for a status ("The specified item could not be
// found in the keychain."); unknown statuses give "OSStatus <n>".
std::string SecCopyErrorMessageString(OSStatus status);

}  // namespace os::security
