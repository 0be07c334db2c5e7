// APTaskInfoData: what travels by value with every gateway request and the
// handlers of its reply: bytes 0 to 23 hold the request's 24-character key,
// bytes 24 to 29 stay zero, so the key also reads as a NUL-terminated text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct APTaskInfoData {
  static constexpr std::size_t kSize = 30;
  static constexpr std::size_t kKeyLength = 24;
  std::array<std::uint8_t, kSize> bytes{};

  // The request key as text (up to the first NUL, at most 24 characters).
  std::string requestKey() const {
    std::string key;
    for (std::size_t i = 0; i < kKeyLength && bytes[i] != 0; ++i) {
      key.push_back(static_cast<char>(bytes[i]));
    }
    return key;
  }
};
