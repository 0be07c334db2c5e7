/*
 * Turns numeric URL loading codes into error objects and sorts such errors by whether the request
 * can have reached the server. makeURLError asks localizedDescriptionForURLError for the text and
 * packs it with the failing URL into the user info. requestNeverReachedServer later reads only the
 * domain and code of an error, so it doesn't depend on that info. The functions share no state and
 * need no order of calls.
 */
#include "os/net/URLError.h"

#include <utility>
#include <vector>

namespace os::net {

std::string localizedDescriptionForURLError(std::int64_t code, const os::URLPtr& url) {
  switch (code) {
    case kURLErrorCancelled:
      return "cancelled";
    case kURLErrorBadURL:
      return "bad URL";
    case kURLErrorTimedOut:
      return "The request timed out.";
    case kURLErrorUnsupportedURL:
      return "unsupported URL";
    case kURLErrorCannotFindHost:
      return "A server with the specified hostname could not be found.";
    case kURLErrorCannotConnectToHost:
      return "Could not connect to the server.";
    case kURLErrorNetworkConnectionLost:
      return "The network connection was lost.";
    case kURLErrorHTTPTooManyRedirects:
      return "too many HTTP redirects";
    case kURLErrorResourceUnavailable:
      return "resource unavailable";
    case kURLErrorNotConnectedToInternet:
      return "The Internet connection appears to be offline.";
    case kURLErrorCannotDecodeContentData:
      return "cannot decode content data";
    case kURLErrorCannotDecodeRawData:
      return "cannot decode raw data";
    case kURLErrorCannotParseResponse:
      return "cannot parse response";
    case kURLErrorAppTransportSecurityRequiresSecureConnection:
      return "The resource could not be loaded because the App Transport Security policy "
             "requires the use of a secure connection.";
    case kURLErrorFileDoesNotExist:
      return "The requested URL was not found on this server.";
    case kURLErrorFileIsDirectory:
      return "file is directory";
    case kURLErrorNoPermissionsToReadFile:
      return "no permission to read file";
    case kURLErrorDataLengthExceedsMaximum:
      return "resource exceeds maximum size";
    case kURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case kURLErrorServerCertificateUntrusted:
      // The escapes are the UTF-8 bytes of the curly quotes around the host; without a URL the
      // quotes enclose nothing. The space after \x9D also ends that hex escape: a hex digit
      // directly behind it would be read as part of it.
      return "The certificate for this server is invalid. You might be connecting to a server "
             "that is pretending to be \xE2\x80\x9C" +
             (url ? url->host() : std::string()) +
             "\xE2\x80\x9D which could put your confidential information at risk.";
    case kURLErrorServerCertificateHasBadDate:
      return "The certificate for this server has expired.";
    case kURLErrorServerCertificateHasUnknownRoot:
      return "The certificate for this server was signed by an unknown certifying authority.";
    case kURLErrorServerCertificateNotYetValid:
      return "The certificate for this server is not yet valid.";
    // Codes without a text of their own end here, for example kURLErrorDNSLookupFailed (-1006).
    // The empty string is the signal makeURLError tests for.
    default:
      return {};
  }
}

os::ErrorPtr makeURLError(std::int64_t code, const os::URLPtr& failingURL) {
  std::vector<std::pair<std::string, os::Value>> info;
  // With a null URL both URL keys are left out, rather than stored with empty values.
  if (failingURL) {
    info.emplace_back(os::kURLErrorFailingURLErrorKey, os::Value(failingURL));
    info.emplace_back(os::kURLErrorFailingURLStringErrorKey,
                      os::Value(failingURL->absoluteString()));
  }
  std::string text = localizedDescriptionForURLError(code, failingURL);
  // An error for -1006 therefore carries no description key at all, so a reader of the user info
  // must cope with its absence.
  if (!text.empty()) info.emplace_back(os::kLocalizedDescriptionKey, os::Value(std::move(text)));
  return os::Error::make(os::kURLErrorDomain, code, os::Value::dict(std::move(info)));
}

bool requestNeverReachedServer(const os::ErrorPtr& error) {
  // Codes mean something only within their domain: the same number from another domain must not
  // match a case below. A null error also answers false.
  if (!error || error->domain() != os::kURLErrorDomain) return false;
  switch (error->code()) {
    case kURLErrorBadURL:
    case kURLErrorUnsupportedURL:
    case kURLErrorCannotFindHost:
    case kURLErrorCannotConnectToHost:
    case kURLErrorDNSLookupFailed:
    case kURLErrorResourceUnavailable:
    case kURLErrorNotConnectedToInternet:
    case kURLErrorAppTransportSecurityRequiresSecureConnection:
    case kURLErrorSecureConnectionFailed:
    case kURLErrorServerCertificateHasBadDate:
    case kURLErrorServerCertificateUntrusted:
    case kURLErrorServerCertificateHasUnknownRoot:
    case kURLErrorServerCertificateNotYetValid:
      return true;
    // False means "may have been delivered", so unlisted and unknown codes land on the cautious
    // side: -1001 and -1005 both end here. Add a case above only for a code that can't arise once
    // the request has been sent.
    default:
      return false;
  }
}

}  // namespace os::net
