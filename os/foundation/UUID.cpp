/*
 * Creates, parses and prints 16-byte UUIDs. Parsing and printing mirror each other: two
 * hexadecimal digits per byte, high digit first, with hyphens at text positions 8, 13, 18 and 23.
 * Parsing takes either case, while the lower-case text is derived from the upper-case one.
 */
#include "os/foundation/UUID.h"

#include <sys/random.h>

#include <cctype>
#include <random>

namespace os::foundation {

UUID::UUID() {
  std::size_t filled = 0;
  while (filled < bytes_.size()) {
    ssize_t n = ::getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // When getrandom fails or stops short, all 16 bytes are drawn again from random_device.
  if (filled < bytes_.size()) {
    std::random_device rd;
    for (auto& b : bytes_) b = static_cast<std::uint8_t>(rd());
  }
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t b = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Reading i + 1 stays in range: each group between hyphens has an even length, so the last
    // pair is at 34 and 35. "E6" gives 14 * 16 + 6 = 230.
    int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return UUID(bytes);
}

std::string UUID::UUIDString() const {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kDigits[bytes_[i] >> 4];
    s += kDigits[bytes_[i] & 0x0F];
  }
  return s;
}

std::string UUID::lowercaseString() const {
  std::string s = UUIDString();
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace os::foundation
