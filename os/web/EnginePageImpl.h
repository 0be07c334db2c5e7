// EnginePage's state and the declarations of its engine callbacks (internal
// to os/web). Each job has a file of its own:
//   EnginePage.cpp        the engine side of both views: the page's view,
//                         begin/stop, panels, windows, the title,
//                         evaluations, snapshots, the web process's end;
//   EngineNavigation.cpp  the view's load through the engine's signals (its
//                         record and phases: EngineNavigation.h);
//   EnginePageTrust.cpp   TLS of the page's documents and resources;
//   MessageRelay.cpp      script messages (MessageRelay.h, MessageRelay.js,
//                         PageJSON.h, ValueWalk.js);
//   EngineHangWatch.cpp   the web process's health and the hang watch.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "os/web/EngineHangWatch.h"
#include "os/web/EngineNavigation.h"
#include "os/web/EnginePage.h"
#include "os/web/EnginePageTrust.h"
#include "os/web/MessageRelay.h"
#include "os/web/PanelRelay.h"
#include "os/web/WebViewBase.h"

namespace os::web {

namespace enginepage {

inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// An address as the engine gives it, as an os::URL (EngineNavigation.cpp):
// nullptr only for no address. originOf: its scheme and authority only,
// its path, query and fragment left unread (nullptr: no scheme).
os::URLPtr urlOf(const char* uri);
os::URLPtr originOf(const char* uri);

// Wraps a completion so it runs at most once.
template <typename... Args, typename F>
std::function<void(Args...)> once(F fn) {
  auto called = std::make_shared<bool>(false);
  return [called, fn = std::move(fn)](Args... args) mutable {
    if (*called) return;
    *called = true;
    fn(args...);
  };
}

}  // namespace enginepage

struct EnginePage::Impl {
  WebViewBase& host;
  std::weak_ptr<os::Object> weakHost;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;

  // The view's load in the engine (EngineNavigation.h), and the page's
  // navigation the view allowed last.
  enginepage::ViewLoad load;
  enginepage::Adoption adoption;
  // What the engine still owes of the loads we issued before the view's
  // load now (see EngineNavigation.h: Issued): the questions of those not
  // asked yet (their addresses), and whether it was told to use one and
  // has started none since.
  std::vector<std::string> questionsOwed;
  bool startOwed = false;
  guint loadTimer = 0;

  enginepage::DocumentTrust trust;
  enginepage::OriginBlock origins;
  enginepage::MessageRelay messages;
  // Which frame a panel comes from (in every document from the start).
  enginepage::PanelRelay panels;
  enginepage::HangWatch health;
  // The view's user scripts in the content manager (after the relay's), as
  // given and as added.
  std::vector<UserScript> userScripts;
  std::vector<WebKitUserScript*> addedUserScripts;

  // Evaluations in flight, failed when the web process ends.
  struct Evaluation {
    std::function<void(os::Value, os::ErrorPtr)> done;  // on the main thread
    GCancellable* cancellable = nullptr;
    guint timer = 0;
    bool finished = false;
    // The page's answer came (late ones too), and the watch that has the
    // engine check the page when none came within the long bound.
    bool answered = false;
    guint checkTimer = 0;
    Impl* impl = nullptr;
    std::weak_ptr<bool> alive;
  };
  std::set<std::shared_ptr<Evaluation>> evaluations;

  // A page as seen from an engine callback that may outlive it.
  struct Owner {
    std::weak_ptr<bool> alive;
    Impl* impl;
  };

  explicit Impl(WebViewBase& h);

  // Runs `fn` with the view on the main queue, if both are still there.
  void post(std::function<void(WebViewBase&)> fn) {
    std::weak_ptr<os::Object> weak = host.weak_from_this();
    if (weak.expired()) weak = weakHost;
    os::dispatch::mainQueue()->async([weak, fn = std::move(fn)] {
      if (auto view = std::static_pointer_cast<WebViewBase>(weak.lock())) fn(*view);
    });
  }

  // --- the page's view (EnginePage.cpp) ----------------------------------------
  void resize(double width, double height);
  // The view's settings, handlers and user scripts into the engine's (at
  // each load the view issues): the relay stays first (MessageRelay.h), and
  // what did not change is left as it is.
  void syncContent();
  void replaceUserScripts(std::vector<UserScript> scripts);
  static os::ErrorPtr processTerminatedError();
  static void onResponsiveChanged(WebKitWebView*, GParamSpec*, Impl* self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  Impl* self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, Impl* self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, Impl* self);
  std::string engineTitle() const;
  static void onTitle(WebKitWebView* view, GParamSpec*, Impl* self);

  // --- evaluations (EnginePage.cpp) --------------------------------------------
  // The isolated script world of the engine side's own scripts.
  static constexpr const char* kHelperWorld = "os-web";
  static void finishEvaluation(const std::shared_ptr<Evaluation>& evaluation, os::Value value,
                               os::ErrorPtr error);
  static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean onEvaluationTimeout(gpointer data);
  static gboolean onEvaluationCheck(gpointer data);
  // world: nullptr for the page's own, else an isolated one of that name.
  void startEvaluation(const std::string& script, double timeoutSeconds, const char* world,
                       std::function<void(os::Value, os::ErrorPtr)> done);

  // --- the view's load (EngineNavigation.cpp) ----------------------------------
  // Gives a load the view decided to the engine (begin(), once the engine
  // blocks the origins refused now).
  void issue(const LoadOrder& order, Kind kind);
  void clearLoadTimer();
  void startLoadTimer(double seconds);
  static gboolean onLoadTimeout(gpointer data);
  // Ends the load without a word to the view, which knows (a stop, a
  // response it refused): the engine's report of it is no news.
  void cancel();
  // Reports the end of the view's load once.
  void fail(os::ErrorPtr error);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, Impl* self);
  // A frame's or the page's own navigation, asked of the view.
  void askOfView(WebKitPolicyDecision* decision, const os::net::URLRequest& request,
                 NavigationType navigationType);
  void decideRedirect(WebKitPolicyDecision* decision, const os::net::URLRequest& request);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Impl* self);
  // Tells the view that its load committed the engine's document.
  void tellCommit();
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               Impl* self);
  // Issues the provisional load again (at `uri`), once the attempt's own
  // events are through.
  void issueAgain(std::string uri);
  static gboolean onRetry(gpointer data);

  // --- TLS (EnginePageTrust.cpp) -----------------------------------------------
  static gboolean onTLSErrors(WebKitWebView*, const char* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags, Impl* self);
  static gboolean onBareCancellation(WebKitWebView*, WebKitLoadEvent, const char* uri,
                                     GError* error, Impl* self);
  bool allowInEngine(GTlsCertificate* certificate, const os::URLPtr& url,
                     const std::vector<os::Data>& chain);
  static void onCommitJudgeTLS(WebKitWebView* view, WebKitLoadEvent event, Impl* self);
  void replaceRefusedDocument(os::ErrorPtr error);
  // `then` runs once the replacement of a refused document has ended (at
  // once when none runs; see DocumentTrust); endReplacement() ends it and
  // runs what waited.
  void afterReplacement(std::function<void()> then);
  void endReplacement();
  static void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource,
                                    WebKitURIRequest* request, Impl* self);
  // Origins the page is kept from (EnginePageTrust.h): whether the page must
  // not reach the address (https or wss at an origin refused now, judged
  // again at most once a second); judging every allowed origin now, then
  // `then` once the engine's filter blocks those refused; the filter.
  bool refusesAddress(const os::URLPtr& url);
  void refreshOriginBlock(std::function<void()> then);
  void applyOriginBlock(std::function<void()> then);
  static void onOriginBlockSaved(GObject* store, GAsyncResult* result, gpointer data);
  void originBlockInstalled(std::uint64_t generation);
  // A refused frame's message: dropped and counted (onDropReport logs).
  void dropRefusedFrameMessage();
  static gboolean onDropReport(gpointer data);
  static void onResourceTLSErrors(WebKitWebResource* resource, GTlsCertificate* certificate,
                                  GTlsCertificateFlags, Owner* watch);
  // Whether the document showing now may not speak to native code (its
  // certificate was refused at commit); logged once a document.
  bool messagesSilenced();
};

}  // namespace os::web
