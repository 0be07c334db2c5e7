/*
 * Loops over write(2), moving pointer and count past the bytes each call took; a zero size
 * succeeds without any call.
 */
#include "os/foundation/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace os::foundation {

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace os::foundation
