// Errors of the URL loading system: NSURLErrorDomain with the platform's
// codes, localized descriptions and the failing URL in the user info.
#pragma once

#include <cstdint>
#include <string>

#include "os/base/Error.h"
#include "os/base/URL.h"

namespace os::net {

enum URLErrorCode : std::int64_t {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorDNSLookupFailed = -1006,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorResourceUnavailable = -1008,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorRedirectToNonExistentLocation = -1010,
  kURLErrorBadServerResponse = -1011,
  kURLErrorUserCancelledAuthentication = -1012,
  kURLErrorUserAuthenticationRequired = -1013,
  kURLErrorZeroByteResource = -1014,
  kURLErrorCannotDecodeRawData = -1015,
  kURLErrorCannotDecodeContentData = -1016,
  kURLErrorCannotParseResponse = -1017,
  kURLErrorRequestBodyStreamExhausted = -1021,
  // A load that began secure was sent on to an address that is not https.
  kURLErrorAppTransportSecurityRequiresSecureConnection = -1022,
  kURLErrorFileDoesNotExist = -1100,
  kURLErrorFileIsDirectory = -1101,
  kURLErrorNoPermissionsToReadFile = -1102,
  kURLErrorDataLengthExceedsMaximum = -1103,
  kURLErrorSecureConnectionFailed = -1200,
  kURLErrorServerCertificateHasBadDate = -1201,
  kURLErrorServerCertificateUntrusted = -1202,
  kURLErrorServerCertificateHasUnknownRoot = -1203,
  kURLErrorServerCertificateNotYetValid = -1204,
  kURLErrorCannotCreateFile = -3000,
  kURLErrorCannotWriteToFile = -3003,
};

// The platform's description of a code ("The request timed out."); "" for
// codes it describes only generically. Some texts name the URL's host.
std::string localizedDescriptionForURLError(std::int64_t code, const os::URLPtr& url = nullptr);

// An error in NSURLErrorDomain with NSLocalizedDescription (when the code has
// one), NSErrorFailingURLKey and NSErrorFailingURLStringKey (when there is a
// URL).
os::ErrorPtr makeURLError(std::int64_t code, const os::URLPtr& failingURL);

// Whether a load that failed with the error provably never delivered its
// request to the server: the address was unusable, the host not found or
// not reachable, the connection or its TLS handshake refused, or the
// policy forbade loading. Every other failure (a time-out, a lost
// connection, a reply that was not HTTP, a status or body the client
// refused, a cancel) may have come after the server read the request and
// carried it out. Errors of other domains are not the transport's: false.
bool requestNeverReachedServer(const os::ErrorPtr& error);

}  // namespace os::net
