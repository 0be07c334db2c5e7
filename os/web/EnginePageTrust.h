// TLS of a page in the engine, judged with the device's trust
// (EngineTrust.h), per host and per load (internal to os/web; the handlers
// are EnginePage::Impl's, in EnginePageTrust.cpp). The engine checks chains
// against the machine's authorities only and fails what they don't accept;
// each such failure is judged here:
//   . the main frame's document (load-failed-with-tls-errors): a trusted
//     certificate is allowed for its host and the load issued again (once
//     per address per load), any other fails as os/net would. An https
//     document the engine ends with a bare cancellation of its network layer
//     (GIO's; seen at times in place of its refusal, with no certificate to
//     judge) is issued again the same way;
//   . every other resource, a frame's document included
//     (resource-load-started, then the resource's failed-with-tls-errors): a
//     trusted certificate is allowed for its host; the resource stays failed
//     and the page's next request to that host succeeds (a committed page is
//     never run again for it: its boot-time requests and messages would
//     reach the host twice). A refused one stays failed, the page goes on;
//   . at every commit of the view's load over https the document's
//     certificate (webkit_web_view_get_tls_info) is judged again now, before
//     the view hears the commit: the engine keeps an allowance for its
//     network process's life with no call to withdraw it, so an authority
//     uninstalled since must be checked here. A refused one fails the load as
//     os/net would (provisionally); none of the document's messages reaches a
//     handler, no evaluation runs in it, and an empty document (about:blank)
//     replaces it at once (DocumentTrust).
//
// The engine accepts a certificate it was once allowed for the network
// process's life, in every frame and for every load. So the origins where it
// would accept one the device's trust refuses now (EngineTrust) are kept
// from the page (OriginBlock): a navigation to one (a frame's, the page's, a
// redirect) is refused, a frame of one says nothing to native code (its
// messages are dropped, counted in a log line at most once a second), and
// the engine blocks every load of the page there (a content filter of the
// view's: a frame's document and everything a frame loads; everything the
// main frame loads but its document, which is judged at its commit). The
// origins are judged at every load the view issues, which waits until the
// engine has the filter, and at most once a second an origin at the page's
// requests, navigations and frame messages: an authority uninstalled while
// a page runs shows there (what the page requested before the engine has
// the filter can't be stopped). A frame's messages are judged by the origin
// its document runs with, so a frame's about:blank, srcdoc or blob: child is
// judged as the frame is; a message that comes straight to a handler, not
// through the relay, is never heard (MessageRelay.h).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/web/EngineTrust.h"

namespace os::web::enginepage {

// The main frame's documents, counted at each commit, and the one whose
// certificate our trust refused at its commit (0: none). The engine has
// committed it already and runs its scripts: none of its messages reaches a
// handler and no evaluation runs in it, and it is replaced at once by an
// empty document, so its timers and fetches stop.
//
// The engine's load events name no load, and its address is the newest load
// asked for, whichever load an event is of: the replacement's events may
// come after the view's next load was given to the engine and be taken for
// it. So nothing else loads while the replacement runs (`replacement` from
// the moment it is asked for until it ends): the view's next load waits for
// its end (`afterReplacement`), the engine is not stopped, the refused
// document's navigations are not followed, and every load event meanwhile is
// the replacement's or the refused document's. It ends at its finish after
// its commit (a finish before is the refused document's), at its failure, or
// with the web process.
enum class Replacement { None, Asked, Committed };

struct DocumentTrust {
  std::uint64_t documentEpoch = 0;
  std::uint64_t refusedEpoch = 0;
  os::ErrorPtr refusedError;
  bool refusedMessageLogged = false;
  Replacement replacement = Replacement::None;
  std::vector<std::function<void()>> afterReplacement;
  std::uint64_t replacementEpoch = 0;

  bool replacing() const { return replacement != Replacement::None; }
  bool showsRefusedDocument() const { return refusedEpoch != 0 && refusedEpoch == documentEpoch; }
  // The engine's history has the refused document and its replacement on
  // top of the view's: the view's reload and back-forward go by address.
  bool showsReplacement() const {
    return replacementEpoch != 0 && replacementEpoch == documentEpoch;
  }
};

// The origins the page is kept from (see above).
struct OriginBlock {
  // Refused now, by EngineTrust::originKey, and when each origin the page
  // reached was judged last.
  std::map<std::string, EngineTrust::Origin> refused;
  std::map<std::string, std::chrono::steady_clock::time_point> judgedAt;
  // The engine's filter: the generation asked for last and the one it has;
  // what waits until it has the newest (a load to issue).
  std::uint64_t generation = 0;
  std::uint64_t installed = 0;
  std::vector<std::function<void()>> waiting;
  // Refused frames' messages dropped since the last report, and its time.
  std::size_t droppedMessages = 0;
  std::chrono::steady_clock::time_point lastDropReport;

  static constexpr std::chrono::seconds kRejudgeInterval{1};
  static constexpr std::chrono::seconds kDropReportInterval{1};
};

// A certificate and its issuers as DER (the server's first; at most 16).
std::vector<os::Data> chainOf(GTlsCertificate* certificate);

}  // namespace os::web::enginepage
