// A message as the relay script hands it to the host (internal to os/web;
// see MessageRelay.js): one string, its first line the key (the main frame)
// or the frame's address as a JSON string, its second the handler's name as
// a JSON string, then one character of kind ("m": the JSON text follows,
// "u": undefined, "r": a refusal as a JSON object follows).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os::web::enginepage {

struct RelayEnvelope {
  std::string name;
  bool mainFrame = false;
  std::string frame;       // a sub-frame's address
  char kind = 0;           // 'm', 'u' or 'r'
  std::size_t textAt = 0;  // where the text or the refusal starts
};

// The envelope `text` is, read with the relay's `key`; none when it is not
// one (no key nor a frame, a name that is not a JSON string, no kind or an
// unknown one). A page can't write the key: without it, a message is a
// sub-frame's.
std::optional<RelayEnvelope> readRelayEnvelope(std::string_view text, std::string_view key);

}  // namespace os::web::enginepage
