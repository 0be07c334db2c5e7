/*
 * Converts between text and its non-lossy ASCII form; both directions report a failed conversion
 * as nullopt.
 */
#include "os/base/Data.h"
#include "os/foundation/StringEncoding.h"
#include "platform/ui/input/NSString+emoji.h"

using os::foundation::StringEncoding;

std::optional<std::string> NSString_emoji::emojiImage(std::string_view text) {
  return os::foundation::decodeString(os::dataFromString(text), StringEncoding::NonLossyASCII);
}

std::optional<std::string> NSString_emoji::emojiText(std::string_view text) {
  auto bytes = os::foundation::encodeString(text, StringEncoding::NonLossyASCII);
  // An empty optional must not be dereferenced for the copy below.
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}
