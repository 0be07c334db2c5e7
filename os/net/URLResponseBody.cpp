#include "os/net/URLResponseBody.h"

#include <algorithm>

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

void URLResponseBody::expect(std::int64_t length) {
  expected_ = roomForAnnouncedLength(maximum_ > 0 ? std::min(length, maximum_) : length);
}

void URLResponseBody::hold(const char* data, std::size_t size) {
  // Room for the whole body once bytes are first held back (only then: a
  // body the client takes as it arrives is never held).
  if (held_.empty() && expected_ > size) held_.reserve(expected_);
  expected_ = 0;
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
