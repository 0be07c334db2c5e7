// os::web::EnginePage: one web view's page in the web engine (internal to
// os/web; WebViewBase owns it when the view was made on Engine::WebKit).
//
// OVERALL DESIGN. The web view keeps deciding and reporting loads as on the
// scripted side (WebViewBase: policy → start → response → commit →
// finish/fail); this object drives the engine and turns its signals into
// those steps:
//   - begin(order): a load the view decided is issued to the engine (a
//     request, an HTML string, reload, back/forward); the engine's own
//     navigation-action question for it is answered "use" at once. A
//     navigation the page starts (link, form, location, history; a sub-frame's
//     too, as the engine doesn't tell them apart) is asked of the view first
//     (WebViewBase::engineNavigationAction) and adopted as the view's load
//     once the engine starts it in the main frame. A server redirect of the
//     view's load is a navigation too: http and https only, never from
//     https to http, then the view's policy (WebViewBase::engineRedirect).
//   - the engine's response question, commit, finish and failure go to the
//     view for the load being run (by id; stale ones are dropped), which
//     one record follows through its phases (EngineNavigation.h's design
//     block): a cancellation the engine reports is news only when not ours
//     (a stop, a refused response or redirect, a load issued again end or
//     pause the load first); a load that commits about:blank in place of
//     its address was refused by the engine;
//   - TLS, per host and per load, with os/security's trust (system roots and
//     TrustedRoots, read at every judgement; EngineTrust.h). The engine
//     checks chains against the machine's authorities only and fails what
//     they don't accept; each such failure is judged here:
//       . the main frame's document (load-failed-with-tls-errors): a trusted
//         certificate is allowed for its host and the load issued again
//         (once per address per load), any other fails as os/net would.
//         An https document the engine ends with a bare cancellation of its
//         network layer (GIO's; seen at times in place of its refusal, with
//         no certificate to judge) is issued again the same way;
//       . every other resource, a frame's document included
//         (resource-load-started, then the resource's failed-with-tls-
//         errors): a trusted certificate is allowed for its host; the
//         resource stays failed and the page's next request to that host
//         succeeds (a committed page is never run again for it: its
//         boot-time requests and messages would reach the host twice). A
//         refused one stays failed, the page goes on;
//       . at every commit of the view's load over https the document's
//         certificate (webkit_web_view_get_tls_info) is judged again now,
//         before the view hears the commit: the engine keeps an allowance
//         for its network process's life with no call to withdraw it, so an
//         authority uninstalled since must be checked here. A refused one
//         fails the load as os/net would (provisionally); none of the
//         document's messages reaches a handler, no evaluation runs in it,
//         and an empty document (about:blank) replaces it at once;
//       . an origin where the engine holds an allowance the device's trust
//         refuses now is kept from the page, in every frame: no navigation
//         goes there, a frame of it says nothing to native code, and the
//         engine's content filter blocks the page's loads there
//         (OriginBlock, EnginePageTrust.h).
//     What the engine can't be made to do: withdraw an allowance (hence
//     the block, by origin: a resource's response carries no certificate,
//     and a request made before the filter is in place can't be
//     cancelled); tell the main document's certificate before commit (the
//     refused document may run its first scripts before its replacement
//     commits, unheard); and ask about a subresource's certificate before
//     failing it;
//   - script messages (and evaluations' results) are written as JSON text
//     in the engine's script context within the bounds of EngineLimits,
//     counted value by value while walked (a message past them is dropped
//     before it was written out), decoded and handed to the view's handlers
//     in batches bounded by count and bytes, the queues waiting for them
//     bounded the same way, the main frame's first, with the frame they
//     come from (a relay script, in every frame from the content manager's
//     start, tells the main frame's from a sub-frame's and the origin a
//     sub-frame runs with, and refuses a message past the bounds in the
//     page, before the engine copies it out of the page's process; logged;
//     MessageRelay.h); panels go to the view's UI side with the frame they
//     come from (PanelRelay.h), and window.open as a sub-frame's of no
//     origin (the engine doesn't tell the opener); evaluations complete with a
//     value or the page's error within a time-out, which leaves the page
//     alone;
//   - the web process: when it ends (crashed, killed, ended as hung) the
//     active load and the evaluations in flight fail with
//     kWebErrorWebContentProcessTerminated, the view hears it
//     (WebViewBase::engineProcessTerminated) and evaluations fail at once
//     until the next load is issued. A page is hung only when the engine
//     reports its process unresponsive (is-web-process-responsive) for
//     EngineLimits::unresponsiveTimeout while none of its panels is open;
//     an evaluation unanswered past the long bound (EngineLimits::
//     evaluationTimeout, whatever its own) has the engine check.
// Every engine signal reaches the view as main-queue work. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Bitmap.h"
#include "os/net/URLRequest.h"

namespace os::web {

class WebViewBase;

class EnginePage {
 public:
  // Starts the engine if needed; valid() says whether there is a page.
  explicit EnginePage(WebViewBase& host);
  ~EnginePage();
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  bool valid() const;

  enum class Kind { Request, HTML, Reload, BackForward, Adopt };
  struct LoadOrder {
    std::uint64_t id = 0;
    Kind kind = Kind::Request;
    os::net::URLRequest request;  // Request, BackForward (the entry's request)
    std::string html;             // HTML
    os::URLPtr baseURL;           // HTML
    long offset = 0;              // BackForward
  };
  // Runs a load the view has decided (Adopt: the navigation the engine asked
  // about, nothing to issue). The previous one ends without further events.
  void begin(const LoadOrder& order);
  // The view allowed the page's navigation with this load id: it becomes
  // the view's load (WebViewBase::engineAdopted) if the engine starts it in
  // the main frame.
  void expectAdoption(std::uint64_t id);
  // Stops the engine's load, if any, without further events.
  void stop();

  std::string title() const;

  // Evaluates a script in the page's main frame: the completion hears the
  // result or an error, on the main queue, within `timeoutSeconds`.
  void evaluate(const std::string& script, double timeoutSeconds,
                std::function<void(os::Value, os::ErrorPtr)> done);
  // The same, waiting on the main thread (only the engine runs meanwhile):
  // true with the outcome in *result / *error, false past the bound.
  bool evaluateAndWait(const std::string& script, double timeoutSeconds, os::Value* result,
                       os::ErrorPtr* error);

  // The page's pixels now, for a view of the given size in points (device
  // pixels at the screen's scale, premultiplied BGRA); null past the bound.
  os::graphics::BitmapPtr snapshot(double width, double height, double timeoutSeconds);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::web
