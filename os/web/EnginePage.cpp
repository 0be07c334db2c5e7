// The engine side of both web views: the page's view in the engine, the
// loads handed to it, panels, windows, the title, evaluations and snapshots.
// The other jobs have files of their own (see EnginePageImpl.h).

#include "os/web/EnginePage.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLError.h"
#include "os/web/Engine.h"
#include "os/web/EngineHost.h"
#include "os/web/EnginePageImpl.h"
#include "os/web/PageJSON.h"

namespace os::web {

using namespace enginepage;

namespace {

// WKErrorDomain codes of evaluations.
constexpr long kWebErrorJavaScriptExceptionOccurred = 4;
constexpr long kWebErrorJavaScriptResultTypeIsUnsupported = 5;

}  // namespace

// weakHost comes from weak_from_this, which is empty unless a shared_ptr already owns the host
// when this runs. The two lambdas capture this, so messages must not call them once the Impl is
// gone.
EnginePage::Impl::Impl(WebViewBase& h)
    : host(h),
      weakHost(h.weak_from_this()),
      messages(
          h, [this] { return messagesSilenced(); },
          [this](const os::URLPtr& origin) {
            // Returning true refuses the message. The drop is recorded first, so each refusal made
            // here is noted.
            if (!refusesAddress(origin)) return false;
            dropRefusedFrameMessage();
            return true;
          }) {}

// Sizes are rounded to whole units and kept at 1 or more: 320.5 becomes 321, while 0.3 rounds to 0
// and is raised to 1. The view's size request is set before the window is resized, because GTK
// won't shrink a window below what its content requests.
void EnginePage::Impl::resize(double width, double height) {
  int w = std::max(1, static_cast<int>(std::lround(width)));
  int h = std::max(1, static_cast<int>(std::lround(height)));
  gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
  gtk_window_resize(GTK_WINDOW(window), w, h);
}

// Brings the engine's settings, scripts and handlers in line with what the host says now. begin()
// runs it before it issues a load, so the new document starts with the current set.
void EnginePage::Impl::syncContent() {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_user_agent(settings, host.userAgent().c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(
      settings, host.pageCanOpenWindowsAutomatically());
  std::vector<std::string> names = host.pageMessageHandlerNames();
  // A new relay (other names) goes in after the user scripts: they follow
  // it again before the one it replaces goes, so a document made meanwhile
  // runs a relay first.
  const bool newRelay = messages.addRelayScript(content, names);
  std::vector<UserScript> scripts = host.pageUserScripts();
  // The four-iterator form of equal also compares lengths, and order counts: {A, B} against a
  // stored {A}, or against {B, A}, is a change. The comparison must come before the move below,
  // which empties scripts.
  const bool same = std::equal(scripts.begin(), scripts.end(), userScripts.begin(),
                               userScripts.end(), [](const UserScript& a, const UserScript& b) {
                                 return a.source() == b.source() &&
                                        a.injectionTime() == b.injectionTime() &&
                                        a.isForMainFrameOnly() == b.isForMainFrameOnly();
                               });
  if (newRelay || !same) replaceUserScripts(std::move(scripts));
  messages.removeReplacedRelay(content);
  messages.registerHandlers(content, names);
}

// Removes just the scripts recorded in addedUserScripts, one by one, because the same content
// manager also holds the relay's script. The new list is then added in the host's order and
// remembered for the next comparison in syncContent.
void EnginePage::Impl::replaceUserScripts(std::vector<UserScript> scripts) {
  for (WebKitUserScript* added : addedUserScripts) {
    webkit_user_content_manager_remove_script(content, added);
    // addedUserScripts holds the reference that webkit_user_script_new returned, which keeps the
    // pointer valid for the removal above. It is released here or in the destructor.
    webkit_user_script_unref(added);
  }
  addedUserScripts.clear();
  userScripts = std::move(scripts);
  for (const UserScript& script : userScripts) {
    // The two null lists at the end mean no address filter, so a script goes into pages of
    // whatever address. Only the frame choice limits it.
    WebKitUserScript* user =
        webkit_user_script_new(script.source().c_str(),
                               script.isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                           : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               script.injectionTime() == UserScriptInjectionTime::AtDocumentStart
                                   ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                   : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    addedUserScripts.push_back(user);
  }
}

os::ErrorPtr EnginePage::Impl::processTerminatedError() {
  return os::Error::withDescription(kWebErrorDomain, kWebErrorWebContentProcessTerminated,
                                    "The web content process terminated");
}

void EnginePage::Impl::onResponsiveChanged(WebKitWebView*, GParamSpec*, Impl* self) {
  self->health.watch();
}

void EnginePage::Impl::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           Impl* self) {
  os::log("web engine: the page's web process ended (%@)",
          reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? std::string("ended on purpose")
                                                         : std::string("crashed"));
  self->health.processEnded();
  self->fail(processTerminatedError());
  self->endReplacement();  // its document is gone
  // A new process takes the next load: the ended one owes nothing.
  self->questionsOwed.clear();
  self->startOwed = false;
  // A copy is walked because finishEvaluation erases each entry from self->evaluations, which
  // would invalidate an iterator over the set itself. The engine's own callback for these
  // evaluations may still come later; it finds them finished and only frees its result.
  auto evaluations = self->evaluations;
  for (const auto& evaluation : evaluations) {
    EnginePage::Impl::finishEvaluation(evaluation, os::Value(), processTerminatedError());
  }
  // After the load's failure, if any: the view reloads, or its delegate
  // decides.
  self->post([](WebViewBase& view) { view.engineProcessTerminated(); });
}

// Returning TRUE tells the engine that the dialog is handled here. For alert, confirm and prompt
// the answer comes later: the dialog is kept by a reference, the host is asked through posted
// work, and close() lets the page go on.
gboolean EnginePage::Impl::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, Impl* self) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // Leaving a page is confirmed at once without asking the host, so a page's beforeunload
    // handler can't hold up a navigation.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  std::string message = text(webkit_script_dialog_get_message(dialog));
  std::optional<FrameInfo> frame = self->panels.frameOf(message);
  webkit_script_dialog_ref(dialog);
  // The page waits on the panel (the engine doesn't count that as hung,
  // nor does the hang watch) until the host answers it.
  self->health.panelOpened();
  // The dialog is closed and released even when this page object has gone by the time the host
  // answers; only the health report is skipped then. The run number is taken now, so a late answer
  // is reported against the process run in which the panel opened. close gives up a reference and
  // so must run a single time per dialog.
  auto close = [dialog, owner = Owner{self->alive, self}, run = self->health.processRun()] {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    if (!owner.alive.expired()) owner.impl->health.panelClosed(run);
  };
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      self->post([message, frame, close](WebViewBase& view) {
        view.pageAlert(message, once<>(close), frame);
      });
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      self->post([message, frame, dialog, close](WebViewBase& view) {
        view.pageConfirm(message, once<bool>([dialog, close](bool confirmed) {
                           // The answer is stored before close(), because closing is what hands
                           // the result to the waiting script.
                           webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                           close();
                         }),
                         frame);
      });
      break;
    // Prompt is the type left over here, since beforeunload returned above.
    default: {
      std::optional<std::string> defaultText;
      // A null default stays an empty optional, so the host can tell a prompt with no default from
      // one whose default is an empty string.
      if (const char* d = webkit_script_dialog_prompt_get_default_text(dialog)) defaultText = d;
      self->post([message, defaultText, frame, dialog, close](WebViewBase& view) {
        view.pagePrompt(
            message, defaultText,
            once<std::optional<std::string>>([dialog, close](std::optional<std::string> answer) {
              // Without an answer the text is left unset, which keeps a dismissed prompt distinct
              // from one answered with an empty string.
              if (answer) {
                webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
              }
              close();
            }),
            frame);
      });
      break;
    }
  }
  return TRUE;
}

GtkWidget* EnginePage::Impl::onCreate(WebKitWebView*, WebKitNavigationAction* action, Impl* self) {
  os::net::URLRequest request = requestOf(webkit_navigation_action_get_request(action));
  // The engine doesn't say which frame opens it (a script, a link or a
  // form of any frame): told as a sub-frame's of no origin, which a gated
  // view doesn't hear.
  self->post([request](WebViewBase& view) {
    view.pageOpenWindow(request, WindowFeatures{},
                        FrameInfo{false, os::net::URLRequest(), SecurityOrigin()});
  });
  // Returning no view means the engine opens no window of its own. The host only hears the request
  // and decides what to do with it.
  return nullptr;
}

std::string EnginePage::Impl::engineTitle() const { return text(webkit_web_view_get_title(view)); }

void EnginePage::Impl::onTitle(WebKitWebView* view, GParamSpec*, Impl* self) {
  // The title is read now and carried by value, so the view hears each title as it was at its
  // signal, even if the page changes it again before the posted work runs.
  std::string title = text(webkit_web_view_get_title(view));
  self->post([title](WebViewBase& v) { v.engineTitleChanged(title); });
}

// --- evaluations -----------------------------------------------------------------
void EnginePage::Impl::finishEvaluation(const std::shared_ptr<Evaluation>& evaluation,
                                        os::Value value, os::ErrorPtr error) {
  // The time-out, the engine's answer, the end of the web process and the destructor can each try
  // to finish the same evaluation. The first one wins and the others return here, so done runs at
  // most one time.
  if (evaluation->finished) return;
  evaluation->finished = true;
  if (evaluation->timer) g_source_remove(evaluation->timer);
  evaluation->timer = 0;
  // The erase may drop the set's own shared_ptr, so the evaluation passed in must not be a
  // reference to the element inside the set. Callers pass their own copy. The raw impl pointer is
  // used only while alive has not expired.
  if (!evaluation->alive.expired()) evaluation->impl->evaluations.erase(evaluation);
  // done is moved out before the call, so whatever it captured is released when this method
  // returns, even if a timer or the engine still holds the evaluation.
  auto done = std::move(evaluation->done);
  if (done) done(std::move(value), std::move(error));
}

// The engine's answer, which may come long after the evaluation timed out or was cancelled. It
// therefore settles the bookkeeping first and looks at the result only if nobody has finished the
// evaluation yet.
void EnginePage::Impl::onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the heap-allocated shared_ptr that startEvaluation gave the engine as callback
  // data, so it is freed on each way out.
  std::unique_ptr<std::shared_ptr<Evaluation>> holder(
      static_cast<std::shared_ptr<Evaluation>*>(data));
  std::shared_ptr<Evaluation> evaluation = *holder;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  keepScriptContext(value);
  // answered is separate from finished: an evaluation that timed out is finished, but the page
  // still owes its answer until this point. Removing the check timer here stops the engine being
  // asked about a page that has just replied.
  evaluation->answered = true;
  if (evaluation->checkTimer) g_source_remove(evaluation->checkTimer);
  evaluation->checkTimer = 0;
  if (evaluation->cancellable) g_clear_object(&evaluation->cancellable);
  if (evaluation->finished) {
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    return;
  }
  if (error) {
    os::ErrorPtr failure =
        error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED
            ? os::net::makeURLError(os::net::kURLErrorCancelled, nullptr)
            : os::Error::withDescription(kWebErrorDomain, kWebErrorJavaScriptExceptionOccurred,
                                         text(error->message));
    g_error_free(error);
    EnginePage::Impl::finishEvaluation(evaluation, os::Value(), failure);
    return;
  }
  os::Value answer;
  os::ErrorPtr failure;
  // An undefined result leaves both answer and failure empty, so the completion hears success with
  // an empty value. Other results go through the JSON writer and may be refused for passing the
  // bounds.
  if (value && !jsc_value_is_undefined(value)) {
    // The page's answer, within the bounds of a script message.
    const JSONBounds bounds = jsonBounds();
    PageJSON written = pageJSON(value, bounds);
    if (written.refusal == Refusal::None) {
      replaceLoneSurrogates(written.json);
      answer = valueFromJSON(written.json);
    } else {
      os::log("web engine: an evaluation's result refused: %@",
              refusalText(written, bounds, "the result"));
      failure =
          os::Error::withDescription(kWebErrorDomain, kWebErrorJavaScriptResultTypeIsUnsupported,
                                     "JavaScript execution returned a result of an "
                                     "unsupported type");
    }
  }
  if (value) g_object_unref(value);
  EnginePage::Impl::finishEvaluation(evaluation, std::move(answer), std::move(failure));
}

gboolean EnginePage::Impl::onEvaluationTimeout(gpointer data) {
  std::shared_ptr<Evaluation> evaluation = *static_cast<std::shared_ptr<Evaluation>*>(data);
  // The source is already firing and is removed by the return value. Clearing the id keeps
  // finishEvaluation from removing it a second time.
  evaluation->timer = 0;
  if (evaluation->finished) return G_SOURCE_REMOVE;
  // The page object may have gone while the timer was pending. The error then simply carries no
  // address.
  Impl* self = evaluation->alive.expired() ? nullptr : evaluation->impl;
  os::URLPtr url = self ? urlOf(webkit_web_view_get_uri(self->view)) : nullptr;
  // The page is left alone: busy for a while, or waiting on a panel, it
  // answers later (dropped then; the check watch hears it).
  EnginePage::Impl::finishEvaluation(evaluation, os::Value(),
                                     os::net::makeURLError(os::net::kURLErrorTimedOut, url));
  return G_SOURCE_REMOVE;
}

// An evaluation the page has not answered within the long bound: only
// the engine judges whether the page is hung.
gboolean EnginePage::Impl::onEvaluationCheck(gpointer data) {
  std::shared_ptr<Evaluation> evaluation = *static_cast<std::shared_ptr<Evaluation>*>(data);
  evaluation->checkTimer = 0;
  // The test is on answered, not on finished: an evaluation that already timed out for its caller
  // still goes on to the check if the page has stayed silent.
  if (evaluation->answered || evaluation->alive.expired()) return G_SOURCE_REMOVE;
  evaluation->impl->health.askEngineWhetherThePageAnswers();
  return G_SOURCE_REMOVE;
}

// world: nullptr for the page's own, else an isolated one of that name.
void EnginePage::Impl::startEvaluation(const std::string& script, double timeoutSeconds,
                                       const char* world,
                                       std::function<void(os::Value, os::ErrorPtr)> done) {
  // The evaluation is shared by the set, both timers and the engine's callback, each with its own
  // shared_ptr, so it lives until the last of them lets go. It points back at this object with a
  // raw pointer, which holders must test through alive before use.
  auto evaluation = std::make_shared<Evaluation>();
  evaluation->done = std::move(done);
  evaluation->impl = this;
  evaluation->alive = alive;
  evaluation->cancellable = g_cancellable_new();
  // Being in the set is what lets the end of the web process and the destructor fail this
  // evaluation without waiting for its timer.
  evaluations.insert(evaluation);
  if (!world) {
    // The evaluation is a task of its own: the page's turn ends before it
    // runs (the engine runs the two in the order they are given).
    const std::string turnEnd = messages.hostTaskScript();
    // An empty script means there is no turn to end. Otherwise it is sent with no callback, as
    // nothing here depends on its result.
    if (!turnEnd.empty()) {
      webkit_web_view_evaluate_javascript(view, turnEnd.data(), static_cast<gssize>(turnEnd.size()),
                                          kHelperWorld, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // The clamp keeps the cast to an unsigned integer in range: 0.25 s gives 250 ms, zero or a
  // negative time gives 1 ms, and the top is 1e9 ms, about eleven and a half days.
  auto ms = static_cast<guint>(std::clamp(timeoutSeconds * 1000, 1.0, 1e9));
  evaluation->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms, &Impl::onEvaluationTimeout,
      new std::shared_ptr<Evaluation>(evaluation),
      [](gpointer data) { delete static_cast<std::shared_ptr<Evaluation>*>(data); });
  // The short bounds (LegacyWebView's reads, the title's) never have the
  // engine check the page: the check is an input event the page sees.
  const double checkSeconds = std::max(timeoutSeconds, engineLimits().evaluationTimeout);
  // The check waits for the longer of the two bounds. If the engine limit were 60 s, a 2 s
  // evaluation would fail for its caller at 2 s and be checked at 60 s, while a 90 s one would be
  // checked at 90 s. finishEvaluation leaves this timer running on purpose; onEvaluated removes
  // it.
  evaluation->checkTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp(checkSeconds * 1000, 1.0, 1e9)),
      &Impl::onEvaluationCheck, new std::shared_ptr<Evaluation>(evaluation),
      [](gpointer data) { delete static_cast<std::shared_ptr<Evaluation>*>(data); });
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      world, nullptr, evaluation->cancellable, &Impl::onEvaluated,
                                      new std::shared_ptr<Evaluation>(evaluation));
}

EnginePage::EnginePage(WebViewBase& host) {
  // When the engine can't start, impl_ stays null. valid() reports that, and the other methods
  // test impl_ before they use it.
  if (!EngineHost::start()) return;
  impl_ = std::make_unique<Impl>(host);
  Impl& d = *impl_;
  d.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  d.content = webkit_web_view_get_user_content_manager(d.view);
  // Goes into the content manager at construction, ahead of the relay and user scripts that
  // syncContent adds with the first load.
  d.panels.addTo(d.content);
  d.health.setView(d.view);
  WebKitSettings* settings = webkit_web_view_get_settings(d.view);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The offscreen window gives the view a realized widget tree to lay out and draw in without
  // showing anything. Adding the view to it hands over the view's floating reference, so
  // destroying the window later takes the view with it.
  d.window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
  os::ui::Rect bounds = host.bounds();
  d.resize(bounds.size.width, bounds.size.height);
  gtk_widget_show_all(d.window);
  g_signal_connect(d.view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), &d);
  // First: a document the device's trust refuses now never commits for the view.
  g_signal_connect(d.view, "load-changed", G_CALLBACK(&Impl::onCommitJudgeTLS), &d);
  g_signal_connect(d.view, "load-changed", G_CALLBACK(&Impl::onLoadChanged), &d);
  // Connected before onLoadFailed because handlers run in connection order and a TRUE from one
  // ends the emission. A bare cancellation can thus be dealt with before it is treated as a
  // failure of the load.
  g_signal_connect(d.view, "load-failed", G_CALLBACK(&Impl::onBareCancellation), &d);
  g_signal_connect(d.view, "load-failed", G_CALLBACK(&Impl::onLoadFailed), &d);
  g_signal_connect(d.view, "load-failed-with-tls-errors", G_CALLBACK(&Impl::onTLSErrors), &d);
  g_signal_connect(d.view, "resource-load-started", G_CALLBACK(&Impl::onResourceLoadStarted), &d);
  g_signal_connect(d.view, "web-process-terminated", G_CALLBACK(&Impl::onProcessTerminated), &d);
  g_signal_connect(d.view, "script-dialog", G_CALLBACK(&Impl::onScriptDialog), &d);
  g_signal_connect(d.view, "create", G_CALLBACK(&Impl::onCreate), &d);
  g_signal_connect(d.view, "notify::title", G_CALLBACK(&Impl::onTitle), &d);
  g_signal_connect(d.view, "notify::is-web-process-responsive",
                   G_CALLBACK(&Impl::onResponsiveChanged), &d);
}

// Teardown runs from the outside in: pending evaluations are failed while the Impl is still whole,
// then the signals are cut, and only then is the view stopped and destroyed.
EnginePage::~EnginePage() {
  if (!impl_) return;
  Impl& d = *impl_;
  d.clearLoadTimer();
  d.health.stop();
  // Walks a copy, as finishEvaluation erases from the original set. The completions run inside
  // this destructor. A cancelled evaluation's engine callback arrives afterwards and finds it
  // finished.
  auto evaluations = d.evaluations;
  for (const auto& evaluation : evaluations) {
    if (evaluation->cancellable) g_cancellable_cancel(evaluation->cancellable);
    Impl::finishEvaluation(
        evaluation, os::Value(),
        os::Error::withDescription(kWebErrorDomain, 3, "The web view was invalidated"));
  }
  // The handlers hold a raw pointer to the Impl. They must be gone before the stop and the destroy
  // below, either of which can emit signals such as a cancelled load's failure.
  g_signal_handlers_disconnect_by_data(d.view, &d);
  d.messages.disconnect(d.content);
  for (WebKitUserScript* added : d.addedUserScripts) webkit_user_script_unref(added);
  webkit_web_view_stop_loading(d.view);
  gtk_widget_destroy(d.window);
}

bool EnginePage::valid() const { return impl_ != nullptr; }

void EnginePage::begin(const LoadOrder& order) {
  if (!impl_) return;
  OS_DCHECK_ON_MAIN();
  Impl& d = *impl_;
  // An adopted load is already running (see onLoadChanged).
  if (order.kind == Kind::Adopt) return;
  d.clearLoadTimer();
  // Forgets a page navigation that was allowed but has not started yet, so it can't be adopted in
  // place of the load now being issued.
  d.adoption = Adoption{};
  d.health.loadIssued();  // the engine starts a new web process for the load
  // Replacing the record also makes the steps still pending for an earlier order stale, since they
  // compare its id and phase before they go on.
  d.load = ViewLoad::begun(order.id, Phase::Issued, std::string());
  os::ui::Rect bounds = d.host.bounds();
  // snapshot() leaves the page at the size it was asked for, so the host's own bounds are applied
  // again for each load.
  d.resize(bounds.size.width, bounds.size.height);
  d.syncContent();
  // The timer starts before the load is given to the engine, so time spent waiting for a
  // replacement or for the origin block counts against the request's time-out.
  d.startLoadTimer(order.request.timeoutInterval());
  // Stopped or replaced meanwhile.
  auto waiting = [owner = Impl::Owner{d.alive, &d}, id = order.id] {
    return !owner.alive.expired() && owner.impl->load.id == id &&
           owner.impl->load.phase == Phase::Issued;
  };
  // Issued once the replacement of a refused document has ended (its
  // events are never this load's: see DocumentTrust), then once the engine
  // blocks the origins the device's trust refuses now (at once when that
  // has not changed): nothing of the new page reaches one of them.
  d.afterReplacement([owner = Impl::Owner{d.alive, &d}, order, waiting] {
    // Checked at both steps, because each may run later, after a stop, a newer load or the end of
    // this object. The owner must be known to be alive before its impl is touched.
    if (!waiting()) return;
    owner.impl->refreshOriginBlock([owner, order, waiting] {
      if (!waiting()) return;
      Impl& self = *owner.impl;
      Kind kind = order.kind;
      // While the engine shows the empty replacement of a refused document, a reload would only
      // load that empty document again, and a history step would start from it. The order's own
      // request is issued instead.
      if ((kind == Kind::Reload || kind == Kind::BackForward) && self.trust.showsReplacement()) {
        kind = Kind::Request;
      }
      self.issue(order, kind);
    });
  });
}

void EnginePage::expectAdoption(std::uint64_t id) {
  // Only the id is recorded here. A later begin() of an issued load, or a stop(), clears it, so
  // the call must follow them to have an effect.
  if (impl_) impl_->adoption.id = id;
}

void EnginePage::stop() {
  if (!impl_) return;
  Impl& d = *impl_;
  // The record is ended before the engine is told to stop, so the cancellation the engine then
  // reports is recognised as our own and is not passed on as a failure.
  d.cancel();
  d.adoption = Adoption{};
  // The replacement of a refused document runs on (see DocumentTrust): the
  // view's load waits on it and was not given to the engine.
  if (!d.trust.replacing()) webkit_web_view_stop_loading(d.view);
}

std::string EnginePage::title() const {
  if (!impl_) return "";
  return text(webkit_web_view_get_title(impl_->view));
}

void EnginePage::evaluate(const std::string& script, double timeoutSeconds,
                          std::function<void(os::Value, os::ErrorPtr)> done) {
  // The null test comes first here and in the choice of error below, since the other two
  // conditions read through impl_.
  if (!impl_ || impl_->health.terminated() || impl_->trust.showsRefusedDocument()) {
    os::ErrorPtr error = !impl_
                             ? os::net::makeURLError(os::net::kURLErrorCannotConnectToHost, nullptr)
                         : impl_->health.terminated() ? Impl::processTerminatedError()
                                                      : impl_->trust.refusedError;
    // Even an immediate refusal is delivered through the main queue, so done doesn't run inside
    // this call. The normal path below posts its result the same way.
    os::dispatch::mainQueue()->async([done = std::move(done), error] {
      if (done) done(os::Value(), error);
    });
    return;
  }
  impl_->startEvaluation(script, timeoutSeconds, nullptr,
                         [done = std::move(done)](os::Value value, os::ErrorPtr error) {
                           os::dispatch::mainQueue()->async([done, value, error] {
                             if (done) done(value, error);
                           });
                         });
}

bool EnginePage::evaluateAndWait(const std::string& script, double timeoutSeconds,
                                 os::Value* result, os::ErrorPtr* error) {
  if (!impl_) return false;
  // The outcome is already known here, so the call returns true with the error and doesn't wait.
  // False is kept for having no page and for passing the bound.
  if (impl_->health.terminated() || impl_->trust.showsRefusedDocument()) {
    if (error) {
      *error =
          impl_->health.terminated() ? Impl::processTerminatedError() : impl_->trust.refusedError;
    }
    return true;
  }
  struct Outcome {
    bool done = false;
    os::Value value;
    os::ErrorPtr error;
  };
  // Shared with the completion because the wait can end first. A late answer then writes into an
  // Outcome that is still alive, and not into a stack frame that has gone.
  auto outcome = std::make_shared<Outcome>();
  // The completion stores the outcome directly and doesn't go through the main queue as evaluate()
  // does: only the engine runs during the wait, so queued work would not be reached before the
  // bound.
  impl_->startEvaluation(script, timeoutSeconds, nullptr,
                         [outcome](os::Value value, os::ErrorPtr error) {
                           outcome->done = true;
                           outcome->value = std::move(value);
                           outcome->error = std::move(error);
                         });
  // The evaluation's own time-out ends it; the extra second covers the
  // engine's turn that runs the timer.
  EngineHost::pumpEngineUntil([&] { return outcome->done; }, timeoutSeconds + 1);
  if (!outcome->done) return false;
  if (result) *result = outcome->value;
  if (error) *error = outcome->error;
  return true;
}

os::graphics::BitmapPtr EnginePage::snapshot(double width, double height, double timeoutSeconds) {
  if (!impl_) return nullptr;
  Impl& d = *impl_;
  d.resize(width, height);
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    // Frees a surface that nobody took, as when the engine delivers the snapshot after the caller
    // has stopped waiting.
    ~Shot() {
      if (surface) cairo_surface_destroy(surface);
    }
  };
  // Two owners: the heap-allocated pointer belongs to the engine's callback, and mine belongs to
  // this call. Either may let go first.
  auto* shot = new std::shared_ptr<Shot>(std::make_shared<Shot>());
  std::shared_ptr<Shot> mine = *shot;
  webkit_web_view_get_snapshot(
      d.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Shot>> holder(static_cast<std::shared_ptr<Shot>*>(data));
        GError* error = nullptr;
        (*holder)->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          os::log("web engine: no snapshot: %@", text(error->message));
          g_error_free(error);
        }
        (*holder)->done = true;
      },
      shot);
  // Past the bound the surface is still null and the method returns null. The engine's callback
  // still runs later and cleans up through its own pointer.
  EngineHost::pumpEngineUntil([&] { return mine->done; }, timeoutSeconds);
  if (!mine->surface) return nullptr;
  // Ownership moves to the local variable. Clearing the field keeps the Shot's destructor from
  // destroying the surface a second time.
  cairo_surface_t* surface = mine->surface;
  mine->surface = nullptr;
  // Cairo may hold drawing back, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  os::graphics::BitmapPtr bitmap;
  // Only image surfaces with 32-bit pixels can be copied below. With another type or format the
  // bitmap stays null, and the surface is still destroyed at the end.
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
      (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
       cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)) {
    auto w = static_cast<std::size_t>(cairo_image_surface_get_width(surface));
    auto h = static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> bytes(w * h * 4);
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    for (std::size_t y = 0; y < h; ++y) {
      // Rows are copied one at a time because the surface's stride may be wider than its pixels.
      // At a width of 100, row 2 is read from 2 * stride and written to byte 800 of the packed
      // buffer.
      std::memcpy(bytes.data() + y * w * 4, pixels + y * stride, w * 4);
      if (opaque) {
        // In the RGB24 format the fourth byte is unused and can hold anything, so it is set to
        // full alpha. At a width of 100, the pixel at x 3, y 2 has its alpha at (200 + 3) * 4 + 3
        // = 815.
        for (std::size_t x = 0; x < w; ++x) bytes[(y * w + x) * 4 + 3] = 0xFF;
      }
    }
    // Cairo stores each pixel as a native 32-bit word with premultiplied colour, which lies in
    // memory as B, G, R, A on a little-endian machine. The row length passed is the packed w * 4,
    // not the surface's stride.
    bitmap = os::graphics::Bitmap::wrap(w, h, os::graphics::PixelFormat::premultipliedBGRA(), w * 4,
                                        std::move(bytes));
  }
  cairo_surface_destroy(surface);
  return bitmap;
}

}  // namespace os::web
