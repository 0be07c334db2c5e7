// Internal: the body of the response a load delivers. Bytes wait here while
// the client decides about the response, and every byte, counted after
// content decoding (gzip, deflate), goes against the load's maximum, so a
// reply can't grow the process without bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/base/Data.h"
#include "os/net/HTTPURLResponse.h"

namespace os::net {

// Room to set aside for a body from the length its head announces, before
// its bytes come: at most 4 MiB, since the length is the server's word (0
// for no length).
inline std::size_t roomForAnnouncedLength(std::int64_t length) {
  constexpr std::int64_t kMost = 4 << 20;
  return length > 0 ? static_cast<std::size_t>(length < kMost ? length : kMost) : 0;
}

class URLResponseBody {
 public:
  // maximum: bytes after decoding; 0 or less for none.
  explicit URLResponseBody(std::int64_t maximum = 0) : maximum_(maximum) {}

  std::int64_t maximum() const { return maximum_; }
  // Whether the answer's body is over the maximum before a byte of it
  // arrives: it announces a longer length and no content coding (a coded
  // length says nothing certain about the decoded one).
  bool announcedLengthExceedsMaximum(const HTTPURLResponse& response) const;
  // Counts bytes that arrived; false once the body is over the maximum.
  bool count(std::size_t size);
  std::int64_t received() const { return received_; }

  // The length the head announces (−1: none): bytes held back get room for
  // it at once (roomForAnnouncedLength, and no more than the maximum) rather
  // than being copied as the buffer grows.
  void expect(std::int64_t length);
  // Bytes held back until the client takes them.
  void hold(const char* data, std::size_t size);
  void hold(os::Data data);
  bool hasHeld() const { return !held_.empty(); }
  os::Data takeHeld();

 private:
  std::int64_t maximum_;
  std::int64_t received_ = 0;
  std::size_t expected_ = 0;  // room to set aside when bytes are first held
  os::Data held_;
};

}  // namespace os::net
