/*
 * Queues the older view's loads, reloads and history moves on the main queue, so control returns
 * to the caller before the delegate is asked anything. The base class then calls back: decideLoad
 * for permission, the other hooks for the outcome, and each looks the weakly held delegate up
 * afresh. Without a delegate, loads are allowed and outcomes go unreported. Script evaluation is
 * not queued: it answers its caller directly, from the engine page if there is one, else from the
 * scripted Page.
 */
#include "os/web/LegacyWebView.h"

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLError.h"
#include "os/runtime/ClassBuilder.h"
#include "os/web/Engine.h"
#include "os/web/EnginePage.h"

namespace os::web {

// Scenes name the older web view "UIWebView".
OS_RUNTIME_REGISTER(LegacyWebView) {
  os::runtime::ClassBuilder<LegacyWebView>("UIWebView", "UIView")
      .property("scalesPageToFit", &LegacyWebView::scalesPageToFit,
                &LegacyWebView::setScalesPageToFit)
      .property(
          "delegate",
          [](LegacyWebView& view) {
            // LegacyWebViewDelegate does not derive from os::Object, so this is a cross-cast; a
            // delegate that is no os::Object reads as a null object.
            return os::Value(std::dynamic_pointer_cast<os::Object>(view.delegate()));
          },
          [](LegacyWebView& view, os::Value value) {
            // An object that does not implement the delegate interface casts to null and so clears
            // the delegate.
            view.setDelegate(std::dynamic_pointer_cast<LegacyWebViewDelegate>(value.object()));
          });
}

LegacyNavigationType legacyNavigationType(NavigationType type) {
  switch (type) {
    case NavigationType::LinkActivated:
      return LegacyNavigationType::LinkClicked;
    case NavigationType::FormSubmitted:
      return LegacyNavigationType::FormSubmitted;
    case NavigationType::BackForward:
      return LegacyNavigationType::BackForward;
    case NavigationType::Reload:
      return LegacyNavigationType::Reload;
    case NavigationType::FormResubmitted:
      return LegacyNavigationType::FormResubmitted;
    case NavigationType::Other:
      break;
  }
  return LegacyNavigationType::Other;
}

std::shared_ptr<LegacyWebView> LegacyWebView::self() {
  // Null when no shared_ptr owns the view, or once its destruction has begun, so callers must
  // check the result.
  return std::static_pointer_cast<LegacyWebView>(weak_from_this().lock());
}

void LegacyWebView::later(std::function<void(LegacyWebView&)> work) {
  // Held weakly so that a queued block does not prolong the view's life: work for a released view
  // is dropped. The locked pointer keeps the view alive while the work runs.
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak, work = std::move(work)] {
    if (auto view = std::static_pointer_cast<LegacyWebView>(weak.lock())) work(*view);
  });
}

void LegacyWebView::loadRequest(const os::net::URLRequest& request) {
  OS_DCHECK_ON_MAIN();
  later([request](LegacyWebView& view) {
    view.navigate(request, NavigationType::Other, HistoryChange::Push, 0, false);
  });
}

void LegacyWebView::loadHTMLString(const std::string& string, const os::URLPtr& baseURL) {
  OS_DCHECK_ON_MAIN();
  later([string, baseURL](LegacyWebView& view) { view.navigateHTML(string, baseURL); });
}

void LegacyWebView::reload() {
  OS_DCHECK_ON_MAIN();
  later([](LegacyWebView& view) {
    if (const LoadPtr& load = view.currentLoad()) {
      // An own reference keeps the request valid even if navigate replaces the current load. The
      // load's history change and target go along, so restarting a Push is again a Push.
      LoadPtr again = load;
      view.navigate(again->request, NavigationType::Reload, again->change, again->historyTarget,
                    false);
    } else {
      view.reloadCurrent();
    }
  });
}

void LegacyWebView::goBack() {
  OS_DCHECK_ON_MAIN();
  later([](LegacyWebView& view) { view.goToOffset(-1); });
}

void LegacyWebView::goForward() {
  OS_DCHECK_ON_MAIN();
  later([](LegacyWebView& view) { view.goToOffset(1); });
}

std::optional<os::net::URLRequest> LegacyWebView::request() const {
  if (const LoadPtr& load = currentLoad()) return load->request;
  if (const HistoryItem* item = currentItem()) return item->request;
  return std::nullopt;
}

std::string LegacyWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  OS_DCHECK_ON_MAIN();
  ScriptAnswer answer;
  if (EnginePage* engine = enginePage()) {
    double bound = engineLimits().syncEvaluationTimeout;
    bool done = engine->evaluateAndWait(script, bound, &answer.result, &answer.error);
    // A timeout shows either as a false return or as a timed-out error. Both are logged here;
    // other script errors give "" silently below.
    if (!done || (answer.error && answer.error->code() == os::net::kURLErrorTimedOut)) {
      os::log("UIWebView: a script evaluation found no answer within %.1f s; answering \"\"",
              bound);
      return "";
    }
  } else {
    // Recorded before the answer is known, so scripts that fail or have no answer are recorded
    // too.
    page().recordScript(script);
    answer = page().answer(script);
  }
  if (answer.error) return "";
  const os::Value& result = answer.result;
  if (result.isString()) return result.str();
  if (result.isBool()) return result.asBool() ? "true" : "false";
  if (result.isNumber()) return os::describe(result);
  if (result.isNilOrNull()) return "";
  return os::describe(result);
}

// Calls decided exactly once, before returning, because the delegate answers synchronously.
void LegacyWebView::decideLoad(const LoadPtr& load, std::function<void(bool)> decided) {
  auto delegate = this->delegate();
  auto me = self();
  if (!delegate || !me) {
    decided(true);
    return;
  }
  decided(delegate->webView_shouldStartLoadWithRequest(me, load->request,
                                                       legacyNavigationType(load->type)));
}

void LegacyWebView::loadDidStart(const LoadPtr&) {
  auto delegate = this->delegate();
  auto me = self();
  if (delegate && me) delegate->webViewDidStartLoad(me);
}

void LegacyWebView::loadDidFinish(const LoadPtr&) {
  auto delegate = this->delegate();
  auto me = self();
  if (delegate && me) delegate->webViewDidFinishLoad(me);
}

void LegacyWebView::loadDidFail(const LoadPtr&, const os::ErrorPtr& error, bool) {
  auto delegate = this->delegate();
  auto me = self();
  if (delegate && me) delegate->webView_didFailLoadWithError(me, error);
}

void LegacyWebView::loadWasCancelled(const LoadPtr& load) {
  // The base passes no error for a cancelled load, so one is built with that load's own URL. It
  // reaches the same delegate method as real failures, which differ by code.
  auto delegate = this->delegate();
  auto me = self();
  if (delegate && me) {
    delegate->webView_didFailLoadWithError(
        me, os::net::makeURLError(os::net::kURLErrorCancelled, load->request.URL()));
  }
}

}  // namespace os::web
