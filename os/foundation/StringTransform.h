// Transliteration over ICU (NSString's applyingTransform / CFStringTransform).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os::foundation {

// The transform used for readable ASCII text (e.g. a User-Agent).
inline constexpr const char* kTransformToASCII = "Any-Latin; Latin-ASCII; [:^ASCII:] Remove";

// Applies an ICU transform ID (compound IDs and filters allowed) to UTF-8
// text; nullopt when the ID is invalid or the text is not valid UTF-8.
// Compiled transforms are cached and shared across threads.
std::optional<std::string> applyingTransform(std::string_view text, std::string_view transformID,
                                             bool reverse = false);

}  // namespace os::foundation
