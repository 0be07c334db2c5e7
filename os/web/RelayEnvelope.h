// A message as the relay script hands it to the host (internal to os/web;
// see MessageRelay.js): one string, its first line the relay's key alone
// (the main frame) or followed by "~", the frame document's identity (no
// "[" in it) and the frame's origin and address as a JSON array of two
// strings (a sub-frame), its second the handler's name as a
// JSON string, then one character of kind ("m": the JSON text follows, "u":
// undefined, "r": a refusal as a JSON object follows).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os::web::enginepage {

struct RelayEnvelope {
  std::string name;
  bool mainFrame = false;
  std::string frameId;     // a sub-frame document's identity
  std::string origin;      // a sub-frame's origin ("null": an opaque one)
  std::string frame;       // a sub-frame's address
  char kind = 0;           // 'm', 'u' or 'r'
  std::size_t textAt = 0;  // where the text or the refusal starts
};

// The envelope `text` is (or starts with: its lines up to the kind), read
// with the relay's `key`; none when it is not one (no key, a sub-frame's
// line without its identity or with a frame that is not two JSON strings, a name that is not a JSON
// string, no kind or an unknown one). A page can't write the key: without it, a message came around
// the relay.
std::optional<RelayEnvelope> readRelayEnvelope(std::string_view text, std::string_view key);

}  // namespace os::web::enginepage
