// A relayed message's envelope: see RelayEnvelope.h.

#include "os/web/RelayEnvelope.h"

#include <cstdint>

#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"

namespace os::web::enginepage {

namespace {

// A line of the envelope that is a JSON string, decoded (none otherwise).
std::optional<std::string> jsonString(std::string_view line) {
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  const os::Value value = os::foundation::JSONSerialization::JSONObjectWithBytes(
      reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
      os::foundation::kJSONReadingFragmentsAllowed, nullptr);
  if (!value.isString()) return std::nullopt;
  return value.str();
}

}  // namespace

std::optional<RelayEnvelope> readRelayEnvelope(std::string_view text, std::string_view key) {
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos) return std::nullopt;
  const std::size_t nameEnd = text.find('\n', firstEnd + 1);
  if (nameEnd == std::string_view::npos || nameEnd + 1 >= text.size()) return std::nullopt;
  RelayEnvelope out;
  std::optional<std::string> name = jsonString(text.substr(firstEnd + 1, nameEnd - firstEnd - 1));
  if (!name) return std::nullopt;
  out.name = std::move(*name);
  const std::string_view first = text.substr(0, firstEnd);
  if (!key.empty() && first == key) {
    out.mainFrame = true;
  } else {
    std::optional<std::string> frame = jsonString(first);
    if (!frame) return std::nullopt;
    out.frame = std::move(*frame);
  }
  out.kind = text[nameEnd + 1];
  if (out.kind != 'm' && out.kind != 'u' && out.kind != 'r') return std::nullopt;
  out.textAt = nameEnd + 2;
  return out;
}

}  // namespace os::web::enginepage
