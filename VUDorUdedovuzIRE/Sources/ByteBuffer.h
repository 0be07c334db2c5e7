// ByteBuffer: an owned block of bytes (the security SDK's byte buffer), and
// HexEncode, its lower-case hex encoder.
//
// A buffer owns its data from making to release (or destruction); it moves
// but does not copy. Shrinking keeps the allocation and zeroes the bytes cut
// off, so the hex text of a buffer (2n digits in an allocation of 2n + 1
// zero-filled bytes) reads as a zero-terminated text. Memory that cannot be
// had raises std::bad_alloc, and no partly made buffer is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // `length` zero bytes (no data for 0).
  static ByteBuffer makeZeroed(std::uint64_t length);
  // A copy of the bytes (no data for none).
  static ByteBuffer makeCopy(const void* bytes, std::uint64_t length);
  // The bytes of a zero-terminated text, without the terminator (no data for
  // null or "").
  static ByteBuffer makeFromText(const char* text);
  // A new buffer holding the lower-case hex digits of the buffer's bytes,
  // followed inside its allocation by a zero byte.
  static ByteBuffer hexText(const ByteBuffer& buffer);

  // Equal: nothing. Smaller: the bytes from the new length on are zeroed and
  // the allocation kept. Larger: a new zero-filled block with the old bytes
  // at its start.
  void resize(std::uint64_t newLength);
  // Frees the data; data null, length 0.
  void release();

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::uint64_t length() const { return length_; }
  // Bytes allocated (at least length()).
  std::uint64_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint64_t length_ = 0;
  std::uint64_t capacity_ = 0;
};

// Writes the hex digits of the source (high four bits first, digits 0-9 and
// a-f) to the destination and their number to *destLength, which holds the
// destination's capacity on the way in. Answers -1, writing nothing, when
// the capacity is less than twice the source length; 0 otherwise. An empty
// source writes one zero byte (when there is room for it) and 0 digits. No
// terminator follows the digits.
int HexEncode(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
              std::size_t* destLength);
