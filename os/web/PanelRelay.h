// The frame a page's panel comes from, on the engine (internal to os/web;
// EnginePage keeps one). The engine doesn't say which frame opened an
// alert, a confirm or a prompt: a script in every document
// (PanelRelay.js) puts a first line before the panel's text that says so,
// behind a key of this relay's own, which no page can read or guess. Here
// that line is read and taken off: a panel without it came from a document
// the script never reached and is told as a sub-frame's of no origin (a
// gated view hears none such: FrameGate.h). Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "os/web/Types.h"

namespace os::web::enginepage {

class PanelRelay {
 public:
  PanelRelay();

  // Puts the script in the content manager, for good (before any script
  // of the page's runs in a document made from now on).
  void addTo(WebKitUserContentManager* content) const;
  // The frame the panel's text says it comes from (none: the main frame),
  // with that line taken off the text.
  std::optional<FrameInfo> frameOf(std::string& text) const;

 private:
  const std::string key_;
};

}  // namespace os::web::enginepage
