/*
 * Converts bytes to hex text and back. Both writers share hexWith() and differ only in the digit
 * table they pass. The reader checks the whole text before it converts anything, so a failure
 * never comes with partial bytes.
 */
#include "os/crypto/Hex.h"

#include <cstdio>

namespace os::crypto {

namespace {

// The digits string must hold 16 characters, indexed by the value of each half byte; 0xa5 picks
// entries 10 and 5.
std::string hexWith(ByteView bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hexString(ByteView bytes) { return hexWith(bytes, "0123456789abcdef"); }

std::string upperHexString(ByteView bytes) { return hexWith(bytes, "0123456789ABCDEF"); }

Result<Data> dataFromHex(std::string_view text) {
  Data out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hexValue(text[i]) < 0) {
      char buf[96];
      // Unsigned, so that a byte from 0x80 up is not sign-extended when printed as hex.
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c < 0x7f) {
        std::snprintf(buf, sizeof buf, "invalid hex character '%c' at offset %zu", c, i);
      } else {
        std::snprintf(buf, sizeof buf, "invalid hex byte 0x%02X at offset %zu", c, i);
      }
      return Result<Data>::failure(buf);
    }
  }
  // Checked after the characters, so a stray separator is reported by its offset rather than as an
  // odd length.
  if (text.size() % 2 != 0) {
    return Result<Data>::failure("odd number of hex digits (" + std::to_string(text.size()) + ")");
  }
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // The first digit is the high half: "a5" gives 10 << 4 | 5, which is 165.
    out.push_back(static_cast<std::uint8_t>(hexValue(text[i]) << 4 | hexValue(text[i + 1])));
  }
  return Result<Data>::success(std::move(out));
}

}  // namespace os::crypto
