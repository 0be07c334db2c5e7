// NSAttributedString(PPAddition): text-backed runs, and the plain text of an
// attributed text. A run carrying the attribute "PPTextBackedString" (value:
// an os::Value holding a PPTextBackedString) stands for the backing
// string rather than for its own characters: an emoji inserted by the
// comment bar is such a run, and copying, cutting and sending use its
// backing string. Ranges count UTF-16 units.
#pragma once

#include <optional>
#include <string>

#include "os/base/Strings.h"
#include "os/text/AttributedString.h"

inline constexpr const char* PPTextBackedStringAttributeName = "PPTextBackedString";

struct NSAttributedString_PPAddition {
  // (0, length).
  static os::Range16 pp_rangeOfAll(const os::text::AttributedString& text);
  // The range's text with every text-backed run replaced by its backing
  // string (a run whose value or string is absent keeps its characters).
  // nullopt when the location or the length is os::kNotFound (NSNotFound);
  // "" for length 0. A range reaching past the end is cut at the end.
  static std::optional<std::string> pp_plainTextForRange(const os::text::AttributedString& text,
                                                         os::Range16 range);
};
