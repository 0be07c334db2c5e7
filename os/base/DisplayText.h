// Texts from outside (servers) as they may be shown to the player.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// `text` cut to at most `maxUnits` UTF-16 units with "…" appended when it is
// longer; a character beyond the basic plane (two units) is kept or left out
// whole. A text that fits is returned unchanged.
std::string cutForDisplay(std::string_view text, std::size_t maxUnits);

}  // namespace os
