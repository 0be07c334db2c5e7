/*
 * Folds libcurl's result codes into the smaller set of URL errors with one stateless switch. Most
 * codes map directly; a failed connect also looks at the system's errno, and TLS failures let the
 * certificate check's finding win over a general code.
 */
#include "os/net/CurlError.h"

#include <cerrno>

#include "os/net/URLError.h"

namespace os::net {

std::int64_t urlErrorCodeForCurlCode(CURLcode code, long osErrno, std::int64_t tlsError) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return kURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      // ENETUNREACH means this machine has no route out; any other value, such as ECONNREFUSED or
      // the unknown 0, is blamed on the host.
      return osErrno == ENETUNREACH ? kURLErrorNotConnectedToInternet
                                    : kURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return kURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:  // the scheme was checked: an answer that isn't HTTP
    case CURLE_WEIRD_SERVER_REPLY:
      return kURLErrorBadServerResponse;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kURLErrorNetworkConnectionLost;
    case CURLE_BAD_CONTENT_ENCODING:
      return kURLErrorCannotDecodeContentData;
    case CURLE_PEER_FAILED_VERIFICATION:
      return tlsError ? tlsError : kURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      // Same precedence as above, but with tlsError 0 the fallback blames the handshake, not the
      // certificate.
      return tlsError ? tlsError : kURLErrorSecureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return kURLErrorHTTPTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
      return kURLErrorDataLengthExceedsMaximum;
    case CURLE_ABORTED_BY_CALLBACK:
      return kURLErrorCancelled;
    // Setup failures such as CURLE_FAILED_INIT and CURLE_OUT_OF_MEMORY end here, and so would
    // CURLE_OK: call this for failures only.
    default:
      return kURLErrorUnknown;
  }
}

}  // namespace os::net
