// The reply handling the payment SDK's HTTP request operations share: the
// text encoding a response names, and body bytes written whole into the
// operation's output stream.
#pragma once

#include <cstddef>

#include "os/base/Data.h"
#include "os/foundation/OutputStream.h"
#include "os/foundation/StringEncoding.h"
#include "os/net/URLResponse.h"

namespace paysdk::operation {

// The response's IANA character set; UTF-8 when it names none or one not
// known. The response must not be null.
os::foundation::StringEncoding responseStringEncoding(const os::net::URLResponse& response);

// Writes data into the stream, continuing short writes, until all is written
// or the stream takes no more; returns the bytes written (data.size() when
// nothing was dropped).
std::size_t writeCompletely(os::foundation::OutputStream& stream, const os::Data& data);

}  // namespace paysdk::operation
