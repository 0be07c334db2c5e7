// os::web::FrameGate: which frames of a newer web view its script-message
// handlers and its UI delegate hear. A page is rarely one document: adverts,
// payment boxes and frames a page made run beside the main frame, and a
// handler that acts on any of them acts for whoever wrote that frame. A view
// whose configuration holds a gate hears its main frame, and a sub-frame only
// when the origin its document runs with (FrameInfo::securityOrigin: its
// scheme, host and port, never the text of its address) was trusted by name.
// What it doesn't hear is dropped before any handler or delegate sees it,
// logged: a message reaches no handler; an alert is dismissed, a confirm
// answers false and a prompt nothing, as without a delegate; no window is
// opened for it.
//
// A view without a gate hears every frame, each message and panel with its
// frame, as the platform does. Every web view of the system's own code has
// one. Main queue only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/web/Types.h"

namespace os::web {

class FrameGate;
using FrameGatePtr = std::shared_ptr<FrameGate>;

class FrameGate {
 public:
  static FrameGatePtr make() { return std::make_shared<FrameGate>(); }

  // Has the view hear the sub-frames whose documents run with the origin of
  // this address (its scheme, host and port): false, and nothing trusted,
  // for an address without a scheme or host.
  bool trustOrigin(const std::string& address);
  // The main frame, or a sub-frame of an origin trusted by name. A frame the
  // engine couldn't place (FrameInfo of no origin) is heard by no origin.
  bool hears(const FrameInfo& frame) const;
  // hears(), logging a refusal of `what` (a message to a handler, a panel, a
  // window) with the frame's origin.
  bool admits(const FrameInfo& frame, const std::string& what) const;

 private:
  std::vector<SecurityOrigin> trusted_;
};

}  // namespace os::web
