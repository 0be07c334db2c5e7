// The record of the view's load in the engine, and how the engine's
// requests, responses and errors read on the platform (internal to os/web;
// EnginePage's navigation side, EngineNavigation.cpp, follows the load).
//
// OVERALL DESIGN of the view's load in the engine
//
// The web view decides a load (WebViewBase) and hands it over with begin(),
// or allows a navigation the page starts and expects to adopt it;
// EngineNavigation.cpp follows that one load through the engine's signals in
// one record, EnginePage::Impl::load (enginepage::ViewLoad), whose phase says
// where it rests:
//
//   Issued       begin() gave the load to the engine (once the
//                replacement of a refused document has ended: see
//                DocumentTrust); the engine's navigation question for the
//                issued address is ours, answered "use" at once
//                (onDecidePolicy); any other is a frame's, asked of the view.
//                The engine asks about each load it is given, then starts
//                it, one load after another, and still does for a load of
//                ours stopped or replaced meanwhile: before the issued
//                load's question, a question for the address of an earlier
//                load not asked yet is that load's (refused: the engine
//                dropped it; Impl::questionsOwed), and a start is that of
//                an earlier one it was told to use (Impl::startOwed).
//   Decided      that question was answered; the engine has yet to start
//                the load (events before its start are an older load's; so
//                is a second question for the address, answered the same).
//   Provisional  the engine started it (load-changed STARTED), or adopted:
//                a page's navigation the view allowed (Impl::adoption)
//                started in the main frame. Redirects go through
//                decideRedirect (the view's policy, then the rules), each
//                followed one moving `uri`; a certificate the engine
//                refuses goes to our trust (onTLSErrors, EnginePageTrust.cpp).
//   Retrying     the provisional load is to be issued again (issueAgain):
//                our trust accepted the main document's certificate the
//                engine refused (onTLSErrors, once an address: `retriedURI`),
//                or the engine ended the https document with a bare
//                cancellation (onBareCancellation, once a load). The
//                attempt's own events are no news until onRetry issues the
//                load again (→ Issued). A committed load is never issued
//                again: a subresource's certificate allowed serves the
//                page's next request (onResourceTLSErrors).
//   Committed    the main frame committed a document (one showing another
//                address than `uri` in its place, the engine's own refusal,
//                fails instead, and so does an https one whose certificate
//                our trust refuses now: onCommitJudgeTLS, which also counts
//                the documents, silences the refused one and replaces it
//                with an empty one); an address's document that commits
//                before its response was asked (`commitHeld`) is told at the
//                finish, or before its failure (the engine's empty document
//                in place of a redirect it refused: the view shows it); the
//                finish reads the title, then tells the view.
//   Finished, Failed, Cancelled
//                ended, told to the view once (fail(), the finish) or ended
//                by us (stop(), a response the view refused): the load's
//                later events are no news.
//
// A navigation question of the engine in a phase other than Issued and
// Decided, no redirect's and none while a refused document is replaced, is
// a frame's or the page's own: its address (a data: frame's is as long as
// its document) is read, escaped and parsed in a main-queue task of its
// own after the engine's signal, then asked of the view (Impl::askOfView).
//
// Apart from the phase: the load's time-out (loadTimer, from begin or the
// adoption to the finish), the web process's health (enginepage::HangWatch),
// script messages waiting for their handlers (enginepage::MessageRelay) and
// evaluations in flight (Impl::evaluations).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <set>
#include <string>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"
#include "os/web/Types.h"

namespace os::web::enginepage {

// The view's load in the engine: see OVERALL DESIGN above.
enum class Phase {
  None,
  Issued,
  Decided,
  Provisional,
  Retrying,
  Committed,
  Finished,
  Failed,
  Cancelled
};

struct ViewLoad {
  std::uint64_t id = 0;  // the view's load id (0: none)
  Phase phase = Phase::None;
  // Where the load is while provisional: the address issued or allowed,
  // then each redirect followed (the engine's own address moves on before
  // a redirect is decided).
  std::string uri;
  // The address issued again after its certificate was allowed (once an
  // address), whether the load was issued again at all (the cancellation of
  // the attempt it replaced is ours), and the once-per-load reissue after a
  // bare cancellation (onBareCancellation).
  std::string retriedURI;
  bool reissued = false;
  bool reissuedAfterCancellation = false;
  // A load of an http(s) address hears its response before it commits. One
  // that commits without it (the engine does so, an empty document at the
  // address redirected, before it refuses a redirect to data: or
  // about:blank) is held from the view until it finishes or fails: the
  // view hears the commit then, and the failure after it (the view shows
  // that document).
  bool fromNetwork = false;
  bool responded = false;
  bool commitHeld = false;

  bool ended() const {
    return phase == Phase::Finished || phase == Phase::Failed || phase == Phase::Cancelled;
  }
  // A load of the view that is still running.
  bool running() const { return id != 0 && phase != Phase::None && !ended(); }
  // A new load of the view, in its first phase.
  static ViewLoad begun(std::uint64_t id, Phase phase, std::string uri) {
    ViewLoad load;
    load.id = id;
    load.phase = phase;
    load.uri = std::move(uri);
    return load;
  }
  // Whether the address is one the engine loads from the network.
  static bool isNetworkAddress(const os::URLPtr& url);
  static bool isNetworkAddress(const std::string& uri);
};

// The page's navigation the view allowed last: it becomes the view's load
// when the engine starts a main-frame load for it (a sub-frame's never does).
struct Adoption {
  std::uint64_t id = 0;  // the load id the view gave it (0: none)
  os::URLPtr url;        // its address, as the view allowed it
};

// What replaces a document our trust refused once the engine committed it.
inline constexpr const char* kEmptyDocument = "about:blank";

NavigationType navigationTypeOf(WebKitNavigationType type);
// The engine's request as the platform's (`uri`: its address, read from
// it already: the engine writes the whole address out at each read).
os::net::URLRequest requestOf(WebKitURIRequest* request);
os::net::URLRequest requestOf(WebKitURIRequest* request, const char* uri);
os::net::URLResponsePtr responseOf(WebKitURIResponse* response);

// Whether an error of a load is its cancellation (a stop, a newer load, a
// policy that refused it).
bool isCancellation(const os::ErrorPtr& error);

// The URL error of a redirect the rules of a navigation refuse (http and
// https only, never from https to http), or 0.
std::int64_t redirectRefusal(const os::URLPtr& from, const os::URLPtr& to);

// Whether two addresses name the same place, as written out again (`url`:
// the engine's address `uri` read already).
bool sameAddress(const char* uri, const std::string& other);
bool sameAddress(const os::URLPtr& url, const char* uri, const std::string& other);

os::ErrorPtr cannotShowURLError(const os::URLPtr& url);

// An engine's load error as the platform reads it (kURLErrorUnknown when no
// mapping matches). `url`: the address that failed.
os::ErrorPtr errorOf(const GError* error, const os::URLPtr& url);

}  // namespace os::web::enginepage
