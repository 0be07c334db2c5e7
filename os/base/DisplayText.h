// Texts from outside (servers) as they may be shown to the player.
//
// Every layer shows a server value in a label, a button title or a text view
// through displayText (the layers' helpers call it), so one rule holds on
// every screen: a text is cut to kDisplayTextMaxUnits UTF-16 units (a label
// of any size is laid out and measured in bounded time), a number shows its
// decimal text, and anything else (missing, the null object, a list, a
// dictionary) shows nothing, never "(null)", "<null>" or a printed object.
// A text composed of several such values (a price with its unit, a name with
// its count) is made with displayFormat, which shows each value so and cuts
// the whole again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/base/Describe.h"
#include "os/base/Value.h"

namespace os {

// The longest text of a server value shown in one label, in UTF-16 units.
inline constexpr std::size_t kDisplayTextMaxUnits = 4096;

// `text` cut to at most `maxUnits` UTF-16 units with "…" appended when it is
// longer; a character beyond the basic plane (two units) is kept or left out
// whole. A text that fits is returned unchanged.
std::string cutForDisplay(std::string_view text, std::size_t maxUnits = kDisplayTextMaxUnits);

// A server value as a screen shows it: a text cut as cutForDisplay cuts it,
// an integer or a decimal as its "%@" text, and the empty text for anything
// else (a Boolean included: no server sends one for a text).
std::string displayText(const Value& value);

// os::format of server values as a screen shows them: each value's "%@" is
// its displayText (a missing one is left out), and the whole text is cut as
// cutForDisplay cuts. Meant for "%@" conversions only.
template <typename... Args>
std::string displayFormat(std::string_view fmt, const Args&... args) {
  return cutForDisplay(formatv(fmt, std::vector<Value>{Value(displayText(Value(args)))...}));
}

}  // namespace os
