/*
 * Turns a status code into readable text through one switch, with a numeric fallback for codes it
 * does not list.
 */
#include "os/security/SecBase.h"

namespace os::security {

std::string SecCopyErrorMessageString(OSStatus status) {
  // Each constant declared in SecBase.h has a case here. OSStatus is a plain integer, so the
  // compiler does not report a constant added there without a case; it would silently get the
  // numeric text below.
  switch (status) {
    case errSecSuccess:
      return "No error.";
    case errSecUnimplemented:
      return "Function or operation not implemented.";
    case errSecIO:
      return "I/O error.";
    case errSecParam:
      return "One or more parameters passed to a function were not valid.";
    case errSecAllocate:
      return "Failed to allocate memory.";
    case errSecUserCanceled:
      return "User canceled the operation.";
    case errSecBadReq:
      return "Bad parameter or invalid state for operation.";
    case errSecInternalComponent:
      return "An internal component failed.";
    case errSecNotAvailable:
      return "No keychain is available.";
    case errSecAuthFailed:
      return "The user name or passphrase you entered is not correct.";
    case errSecDuplicateItem:
      return "The specified item already exists in the keychain.";
    // SecItem_test.cpp compares this sentence exactly, so a change of wording has to be made there
    // too.
    case errSecItemNotFound:
      return "The specified item could not be found in the keychain.";
    case errSecNoSuchAttr:
      return "The specified attribute does not exist.";
    case errSecInteractionNotAllowed:
      return "User interaction is not allowed.";
    case errSecDecode:
      return "Unable to decode the provided data.";
    case errSecMissingEntitlement:
      return "A required entitlement isn't present.";
    case errSecHostNameMismatch:
      return "A host name mismatch has occurred.";
    case errSecCertificateExpired:
      return "An expired certificate was detected.";
    case errSecCertificateNotValidYet:
      return "The certificate is not yet valid.";
    case errSecNotTrusted:
      return "The trust policy was not trusted.";
    // Keeps the number visible for codes from elsewhere: -12345 gives "OSStatus -12345", sign
    // included.
    default:
      return "OSStatus " + std::to_string(status);
  }
}

}  // namespace os::security
