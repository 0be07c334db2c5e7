// os::foundation::UUID: random (version 4) identifiers and their texts
// (NSUUID).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os::foundation {

class UUID {
 public:
  // A new random UUID.
  UUID();
  // Reads "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (either case); nullopt for
  // anything else.
  static std::optional<UUID> fromString(std::string_view text);

  // 36 characters, upper-case hexadecimal digits with four hyphens.
  std::string UUIDString() const;
  // The same in lower case.
  std::string lowercaseString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const UUID& a, const UUID& b) { return a.bytes_ == b.bytes_; }

 private:
  explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace os::foundation
