#include "os/net/URLResponseBody.h"

#include "os/base/Strings.h"

namespace os::net {

bool URLResponseBody::announcedLengthExceedsMaximum(const HTTPURLResponse& response) const {
  if (maximum_ <= 0) return false;
  auto coding = response.valueForHTTPHeaderField("Content-Encoding");
  if (coding && !coding->empty() &&
      os::lowercaseASCII(os::trimASCIIWhitespace(*coding)) != "identity")
    return false;
  return response.expectedContentLength() > maximum_;
}

bool URLResponseBody::count(std::size_t size) {
  received_ += static_cast<std::int64_t>(size);
  return maximum_ <= 0 || received_ <= maximum_;
}

void URLResponseBody::hold(const char* data, std::size_t size) {
  held_.insert(held_.end(), data, data + size);
}

void URLResponseBody::hold(os::Data data) {
  if (held_.empty()) {
    held_ = std::move(data);
  } else {
    held_.insert(held_.end(), data.begin(), data.end());
  }
}

os::Data URLResponseBody::takeHeld() {
  os::Data data;
  data.swap(held_);
  return data;
}

}  // namespace os::net
