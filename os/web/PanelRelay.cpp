/*
 * Tells which frame opened a panel by means of a line that an injected script puts before the
 * panel's text. The constructor draws a key, addTo hands that key to the script, and frameOf later
 * looks for the same key, so one relay object must serve both calls.
 */
#include "os/web/PanelRelay.h"

#include <random>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/foundation/JSONSerialization.h"
#include "os/web/PanelRelay.js.h"

namespace os::web::enginepage {

namespace {

// The longest origin or address the script writes, in UTF-16 units.
constexpr std::size_t kMaxPanelFrameAddress = 4096;

// A key no page can guess (hex of 128 random bits).
std::string randomPanelKey() {
  std::random_device random;
  std::string key;
  // The zero padding keeps each draw at eight digits, so the result has 32 characters whatever the
  // values.
  for (int i = 0; i < 4; ++i) key += os::format("%08x", static_cast<unsigned>(random()));
  return key;
}

// A sub-frame the relay couldn't place: no origin, no address.
FrameInfo unplacedPanelFrame() { return FrameInfo{false, os::net::URLRequest(), SecurityOrigin()}; }

}  // namespace

PanelRelay::PanelRelay() : key_("osWebPanel" + randomPanelKey()) {}

void PanelRelay::addTo(WebKitUserContentManager* content) const {
  // The script's text is called as a function with the key and the length limit; the key holds
  // only letters and digits, so it needs no escaping inside the quotes.
  const std::string source = std::string(kPanelRelayScript) + "('" + key_ + "', " +
                             std::to_string(kMaxPanelFrameAddress) + ");";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::optional<FrameInfo> PanelRelay::frameOf(std::string& text) const {
  const std::size_t end = text.find('\n');
  // Without the key the text is left whole, since its first line may be the page's own.
  if (text.compare(0, key_.size(), key_) != 0 || end == std::string::npos || end < key_.size()) {
    os::log("web engine: a panel from a document without the panel relay, told as a sub-frame's");
    return unplacedPanelFrame();
  }
  const std::string frame = text.substr(key_.size(), end - key_.size());
  // Taken off before the frame is checked, so even a malformed frame line never shows in the
  // panel: key + "\nHello" leaves "Hello".
  text.erase(0, end + 1);
  if (frame.empty()) return std::nullopt;  // the main frame
  const os::Data data(frame.begin(), frame.end());
  const os::Value read = os::foundation::JSONSerialization::JSONObjectWithData(data);
  if (!read.isArray() || read.count() != 2 || !read[0].isString() || !read[1].isString()) {
    return unplacedPanelFrame();
  }
  const os::URLPtr origin = read[0].str() == "null" ? nullptr : os::URL::parse(read[0].str());
  return FrameInfo{false, os::net::URLRequest(os::URL::parse(read[1].str())),
                   SecurityOrigin::of(origin)};
}

}  // namespace os::web::enginepage
