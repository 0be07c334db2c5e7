/*
 * Walks the runs of the text-backed attribute in order and joins, for each, the backing string or
 * the run's own UTF-16 units turned into UTF-8.
 */
#include <algorithm>

#include "platform/ui/input/NSAttributedString+PPAddition.h"
#include "platform/ui/input/PPTextBackedString.h"

os::Range16 NSAttributedString_PPAddition::pp_rangeOfAll(const os::text::AttributedString& text) {
  return {0, text.length()};
}

std::optional<std::string> NSAttributedString_PPAddition::pp_plainTextForRange(
    const os::text::AttributedString& text, os::Range16 range) {
  if (range.location == os::kNotFound || range.length == os::kNotFound) return std::nullopt;
  if (range.length == 0) return std::string();
  const std::u16string& units = text.string16();
  if (range.location >= units.size()) return std::string();
  // The check above keeps this subtraction from wrapping, and no sum of location and length is
  // formed that could overflow. For 9 units, {7, 10} becomes {7, 2}.
  range.length = std::min(range.length, units.size() - range.location);
  std::string out;
  text.enumerateAttribute(
      PPTextBackedStringAttributeName, range,
      [&](const os::text::AttributeValue& value, os::Range16 run, bool*) {
        auto backed = value.value().objectAs<PPTextBackedString>();
        if (backed && backed->string()) {
          out += *backed->string();
        } else {
          out += os::fromUTF16(std::u16string_view(units).substr(run.location, run.length));
        }
      });
  return out;
}
