// NSString(emoji): an emoji and its escaped ASCII form, through the
// non-lossy ASCII encoding of os/foundation ("\u" and four hexadecimal
// digits per UTF-16 code unit).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct NSString_emoji {
  // Reads the text's bytes as non-lossy ASCII: "\uD83D\uDE20" becomes
  // U+1F620. nullopt for bytes that are not valid there (non-ASCII bytes, a
  // malformed escape, an escape that leaves an unpaired surrogate).
  static std::optional<std::string> emojiImage(std::string_view text);
  // Writes the text in non-lossy ASCII: characters outside ASCII become
  // "\u" escapes of their UTF-16 units (upper-case digits), a backslash
  // "\\". nullopt for a text that is not UTF-8.
  static std::optional<std::string> emojiText(std::string_view text);
};
