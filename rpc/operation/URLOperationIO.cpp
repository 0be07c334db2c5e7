/*
 * Picks the text encoding for a reply and copies body data into a stream that may accept only part
 * of it per call.
 */
#include "rpc/operation/URLOperationIO.h"

namespace paysdk::operation {

os::foundation::StringEncoding responseStringEncoding(const os::net::URLResponse& response) {
  const std::string& name = response.textEncodingName();
  if (!name.empty()) {
    if (auto named = os::foundation::encodingForIANAName(name)) return *named;
  }
  return os::foundation::StringEncoding::UTF8;
}

std::size_t writeCompletely(os::foundation::OutputStream& stream, const os::Data& data) {
  std::size_t written = 0;
  while (written < data.size() && stream.hasSpaceAvailable()) {
    long n = stream.write(data.data() + written, data.size() - written);
    // Zero or a negative result ends the loop; otherwise a stream making no progress would spin
    // forever.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  return written;
}

}  // namespace paysdk::operation
