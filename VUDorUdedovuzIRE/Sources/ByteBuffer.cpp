/*
 * Creates, copies, resizes and hex-encodes owned byte blocks. The text maker goes through
 * makeCopy, which fills a block from makeZeroed, so new storage starts as zeros. hexText relies on
 * that and on resize clearing what it cuts off.
 */
#include "VUDorUdedovuzIRE/Sources/ByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "os/crypto/Hex.h"

namespace {

std::unique_ptr<std::uint8_t[]> zeroedBlock(std::uint64_t length) {
  // Where size_t has 32 bits, the cast below would otherwise turn a length of 2^32 + 1 into a
  // one-byte block.
  if (length > static_cast<std::uint64_t>(SIZE_MAX)) throw std::bad_alloc();
  return std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));  // zero-filled
}

}  // namespace

ByteBuffer ByteBuffer::makeZeroed(std::uint64_t length) {
  ByteBuffer buffer;
  if (length == 0) return buffer;
  buffer.data_ = zeroedBlock(length);
  buffer.length_ = buffer.capacity_ = length;
  return buffer;
}

ByteBuffer ByteBuffer::makeCopy(const void* bytes, std::uint64_t length) {
  if (bytes == nullptr) return ByteBuffer();
  ByteBuffer buffer = makeZeroed(length);
  if (length > 0) std::memcpy(buffer.data_.get(), bytes, static_cast<std::size_t>(length));
  return buffer;
}

ByteBuffer ByteBuffer::makeFromText(const char* text) {
  if (text == nullptr) return ByteBuffer();
  return makeCopy(text, std::strlen(text));
}

ByteBuffer ByteBuffer::hexText(const ByteBuffer& buffer) {
  const std::uint64_t n = buffer.length_;
  ByteBuffer hex = makeZeroed(2 * n + 1);
  std::size_t digits = static_cast<std::size_t>(2 * n + 1);
  HexEncode(buffer.data(), static_cast<std::size_t>(n), hex.data(), &digits);
  // Two bytes give a block of 5 and 4 digits; the shrink leaves the fifth byte as the zero
  // terminator. An empty buffer keeps one zero byte.
  hex.resize(digits);
  return hex;
}

void ByteBuffer::resize(std::uint64_t newLength) {
  if (newLength == length_) return;
  if (newLength < length_) {
    std::memset(data_.get() + newLength, 0, static_cast<std::size_t>(length_ - newLength));
    length_ = newLength;
    return;
  }
  // Allocated before any member changes, so a throw leaves the buffer as it was. Growing replaces
  // the block even if capacity would suffice, so earlier data() pointers become invalid.
  auto block = zeroedBlock(newLength);
  if (length_ > 0) std::memcpy(block.get(), data_.get(), static_cast<std::size_t>(length_));
  data_ = std::move(block);
  length_ = capacity_ = newLength;
}

void ByteBuffer::release() {
  data_.reset();
  length_ = capacity_ = 0;
}

int HexEncode(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
              std::size_t* destLength) {
  if (destLength == nullptr) return -1;
  const std::size_t capacity = *destLength;
  // Halving the capacity avoids overflow from doubling the length. A capacity of 5 admits 2 source
  // bytes, not 3.
  if (sourceLength > capacity / 2 || (sourceLength > 0 && destination == nullptr)) return -1;
  if (source == nullptr || sourceLength == 0) {
    if (destination != nullptr && capacity > 0) destination[0] = 0;
    *destLength = 0;
    return 0;
  }
  const std::string digits = os::crypto::hexString(os::crypto::ByteView(source, sourceLength));
  std::copy(digits.begin(), digits.end(), destination);
  *destLength = digits.size();
  return 0;
}
