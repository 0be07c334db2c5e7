#include "ZURAVLib/ZURAVStringUtils.h"

#include "os/base/Strings.h"

bool ZURAVStringUtils::isEmpty(const std::optional<std::string>& text) {
  return !text || text->empty();
}

std::int32_t ZURAVStringUtils::hashCode(std::string_view text) {
  // Counted in UTF-16 units, read in UTF-8 bytes: a text with characters
  // beyond ASCII hashes only its first length16 bytes.
  const std::size_t units = os::length16(text);
  std::uint32_t h = 0;  // unsigned, so the wrap is defined
  for (std::size_t i = 0; i < units && i < text.size(); ++i) {
    const auto b = static_cast<std::int8_t>(static_cast<unsigned char>(text[i]));
    h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(b));
  }
  return static_cast<std::int32_t>(h);
}
