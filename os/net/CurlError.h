// Internal: the URL error code for a libcurl result (the I/O edge's half of
// the URL error domain).
#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace os::net {

// osErrno: CURLINFO_OS_ERRNO of the transfer (0 when unknown); tlsError: the
// URL error the certificate check found (0 when none).
std::int64_t urlErrorCodeForCurlCode(CURLcode code, long osErrno, std::int64_t tlsError);

}  // namespace os::net
