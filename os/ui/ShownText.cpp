#include "os/ui/ShownText.h"

#include "os/base/DisplayText.h"

namespace os::ui {

std::string shownText(std::string text) {
  // Each UTF-16 unit takes at least one byte of UTF-8: a text of no more
  // bytes than the cut has no more units.
  if (text.size() <= kDisplayTextMaxUnits) return text;
  return cutForDisplay(text);
}

text::AttributedString shownText(text::AttributedString text) {
  const std::size_t length = text.length();
  if (length <= kDisplayTextMaxUnits) return text;
  std::size_t keep = kDisplayTextMaxUnits;
  // A character beyond the basic plane is kept or left out whole.
  const char16_t last = text.string16()[keep - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --keep;
  text.replaceCharactersInRange({keep, length - keep}, "…");
  return text;
}

}  // namespace os::ui
