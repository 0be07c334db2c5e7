// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os::foundation {

// Writes all `size` bytes, going on after short writes and EINTR. False on
// any other failure, with errno set by the failed write(2); some bytes may
// have been written by then.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size);

}  // namespace os::foundation
