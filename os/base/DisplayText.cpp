#include "os/base/DisplayText.h"

#include "os/base/Describe.h"

namespace os {

std::string cutForDisplay(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The character's byte count from its lead byte; four bytes are a
    // character beyond the basic plane, two UTF-16 units.
    const std::size_t bytes = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 1;
    const std::size_t width = bytes == 4 ? 2 : 1;
    if (units + width > maxUnits) return std::string(text.substr(0, i)) + "…";
    units += width;
    i += bytes;
  }
  return std::string(text);
}

std::string displayText(const Value& value) {
  if (value.isString()) return cutForDisplay(value.str());
  const bool number = value.isInt() || value.isUInt() || value.isDouble();
  return number ? describe(value) : std::string();
}

}  // namespace os
