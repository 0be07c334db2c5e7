/*
 * Builds a request's printable form, with "(null)" for a missing URL.
 */
#include "os/net/URLRequest.h"

namespace os::net {

std::string URLRequest::description() const {
  return "{ URL: " + (url_ ? url_->absoluteString() : std::string("(null)")) + " }";
}

}  // namespace os::net
