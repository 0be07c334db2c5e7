// A relayed message's envelope: see RelayEnvelope.h.

#include "os/web/RelayEnvelope.h"

#include <cstdint>

#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"

namespace os::web::enginepage {

namespace {

// Fragments are allowed because a handler's name is a bare JSON string, not an array or object.
os::Value jsonValue(std::string_view text) {
  return os::foundation::JSONSerialization::JSONObjectWithBytes(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
      os::foundation::kJSONReadingFragmentsAllowed, nullptr);
}

// A line of the envelope that is a JSON string, decoded (none otherwise).
std::optional<std::string> jsonString(std::string_view line) {
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  const os::Value value = jsonValue(line);
  if (!value.isString()) return std::nullopt;
  return value.str();
}

}  // namespace

std::optional<RelayEnvelope> readRelayEnvelope(std::string_view text, std::string_view key) {
  // An empty key would match the start of every text, so it is refused first.
  if (key.empty() || text.substr(0, key.size()) != key) return std::nullopt;
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos) return std::nullopt;
  const std::size_t nameEnd = text.find('\n', firstEnd + 1);
  // At least one character, the kind, must follow the second line break.
  if (nameEnd == std::string_view::npos || nameEnd + 1 >= text.size()) return std::nullopt;
  RelayEnvelope out;
  std::optional<std::string> name = jsonString(text.substr(firstEnd + 1, nameEnd - firstEnd - 1));
  if (!name) return std::nullopt;
  out.name = std::move(*name);
  const std::string_view frame = text.substr(key.size(), firstEnd - key.size());
  if (frame.empty()) {
    out.mainFrame = true;
  } else {
    const std::size_t open = frame.find('[');
    // The bracket at index 2 or later leaves room for "~" and at least one character of identity;
    // in "~f[..." it is at 2 and the identity is "f".
    if (frame.front() != '~' || open == std::string_view::npos || open < 2) return std::nullopt;
    out.frameId = std::string(frame.substr(1, open - 1));
    const os::Value pair = jsonValue(frame.substr(open));
    if (!pair.isArray() || pair.count() != 2 || !pair[0].isString() || !pair[1].isString()) {
      return std::nullopt;
    }
    out.origin = pair[0].str();
    out.frame = pair[1].str();
  }
  out.kind = text[nameEnd + 1];
  if (out.kind != 'm' && out.kind != 'u' && out.kind != 'r') return std::nullopt;
  // An index into the caller's text, which isn't copied. With a 32-character key, then "h" in
  // quotes on its own line and m1, the kind is at 37 and this is 38. It equals the text's size
  // when nothing follows the kind.
  out.textAt = nameEnd + 2;
  return out;
}

}  // namespace os::web::enginepage
